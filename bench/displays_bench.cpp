// Display figures on the simulated machine with the real DDC/CI sleeps:
//  1. a one-second drag of 100 slider moves over a DDC monitor: how many
//     exchanges and I2C writes go out, and how long after the last move the
//     monitor holds the last value;
//  2. refresh() with a backlight panel and two DDC monitors, one silent: how
//     long the caller (the GUI thread) is held, and how long until the levels
//     read on the DDC queue are published.
// Usage: displays_bench [runs] [transfer-ms]
#include "displays/displaymanager.h"
#include "platform/sim/simmachine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

SimDisplays::Display monitor(uint32_t id, int transferMs)
{
    SimDisplays::Display d;
    d.number = id;
    d.name = QStringLiteral("Monitor %1").arg(id);
    d.monitor = std::make_shared<SimMonitor>();
    d.monitor->setLuminance(50, 100);
    d.monitor->setDelay(std::chrono::milliseconds(transferMs));
    return d;
}

struct DragResult
{
    int exchanges;
    int writes;
    double lastValueAfterMs;
};

DragResult drag(int transferMs)
{
    SimMachine machine(true);
    machine.displays.displays = {monitor(2, transferMs)};
    DisplayManager dm(machine.displayServices(), machine.screens(), machine.clock());
    dm.refresh();
    dm.waitForDDC(); // the drag starts after the monitor's level was read
    SimMonitor &m = *machine.displays.find(2)->monitor;
    const int writesBefore = int(m.writes().size());

    // 100 moves, 10 ms apart, ending at 0.73.
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    int move = 0;
    QElapsedTimer sinceLast;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++move;
        dm.setBrightness(0.73 * move / 100.0, 2);
        if (move == 100) {
            sinceLast.start();
            ticker.stop();
            loop.quit();
        }
    });
    ticker.start(10);
    loop.exec();
    while (m.luminance() != 73)
        QThread::usleep(200);
    const double after = sinceLast.nsecsElapsed() / 1e6;
    dm.waitForDDC();
    const int writes = int(m.writes().size()) - writesBefore;
    return {writes / 2, writes, after};
}

struct RefreshResult
{
    double callMs;
    double publishedMs;
};

RefreshResult refreshMs(int transferMs)
{
    SimMachine machine(true);
    SimDisplays::Display panel;
    panel.number = 1;
    panel.name = QStringLiteral("Panel");
    panel.builtin = true;
    panel.backlight = true;
    machine.displays.displays = {panel, monitor(2, transferMs), monitor(3, transferMs)};
    machine.displays.find(3)->monitor->setFault(SimMonitor::Fault::NoReply);
    DisplayManager dm(machine.displayServices(), machine.screens(), machine.clock());
    QElapsedTimer t;
    t.start();
    dm.refresh();
    const double call = t.nsecsElapsed() / 1e6;
    while (dm.readsPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {call, t.nsecsElapsed() / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int transferMs = argc > 2 ? std::max(0, atoi(argv[2])) : 2;

    QList<double> exchanges, writes, after, refresh, published;
    for (int i = 0; i < runs; ++i) {
        const DragResult r = drag(transferMs);
        exchanges.append(r.exchanges);
        writes.append(r.writes);
        after.append(r.lastValueAfterMs);
        const RefreshResult r2 = refreshMs(transferMs);
        refresh.append(r2.callMs);
        published.append(r2.publishedMs);
    }
    // One exchange of a write: two cycles of a 10 ms sleep and a write.
    const double exchangeMs = 2 * (10 + transferMs);
    // The slowest refresh: a good read (10 + 10 + 50 ms and three transfers)
    // and a silent monitor's five failed attempts (90 ms and three transfers each).
    const double refreshLimitMs = (70 + 3 * transferMs) + 5 * (90 + 3 * transferMs);

    std::printf("| figure | median of %d | floor set by the sleeps |\n|---|---|---|\n", runs);
    std::printf("| exchanges sent for 100 moves in 1 s | %.0f | one per exchange (%.0f ms): at most %.0f |\n",
                median(exchanges), exchangeMs, 1000 / exchangeMs + 1);
    std::printf("| I2C writes for 100 moves in 1 s | %.0f | 2 per exchange |\n", median(writes));
    std::printf("| last move to last value on the monitor | %.1f ms | one exchange (%.0f ms) after the one in flight, "
                "so at most %.0f ms |\n",
                median(after), exchangeMs, 2 * exchangeMs);
    std::printf("| refresh() call (GUI thread held): backlight panel, a DDC monitor, a silent DDC monitor | %.2f ms | "
                "none: the reads run on the DDC queue |\n",
                median(refresh));
    std::printf("| refresh() to the read levels published | %.1f ms | %.0f ms |\n", median(published), refreshLimitMs);
    return 0;
}
