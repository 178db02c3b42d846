// Display figures on the simulated machine with the real DDC/CI sleeps:
//  1. a one-second drag of 100 slider moves over a DDC monitor: how many
//     luminance sets and I2C writes go out, and how long after the last move
//     the monitor holds the last value;
//  2. refresh() with a backlight panel and two DDC monitors, one silent: how
//     long the caller (the GUI thread) is held, and how long until the levels
//     read on the DDC queue are published;
//  3. the same refresh over a laptop's sysfs (a backlight panel, a DDC
//     monitor on a ddc link, a silent one on a DP AUX channel), the
//     displays found from the kernel's DRM connectors under X11 and under
//     XWayland, against the X11 path before them (X output name to
//     connector by name, then its backlight and bus), in one run.
// Usage: displays_bench [runs] [transfer-ms]
#include "displays/displaymanager.h"
#include "platform/linux/backlight.h"
#include "platform/linux/drmscreens.h"
#include "platform/linux/i2cbus.h"
#include "platform/linux/linuxdisplays.h"
#include "platform/sim/manualclock.h"
#include "platform/sim/simmachine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
    int sets;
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
    const int setsBefore = int(m.luminanceSets().size());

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
    // The last move may wait for its turn on a timer of this thread.
    while (m.luminance() != 73) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    const double after = sinceLast.nsecsElapsed() / 1e6;
    dm.waitForDDC();
    const int writes = int(m.writes().size()) - writesBefore;
    return {int(m.luminanceSets().size()) - setsBefore, writes, after};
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

// The laptop of the test fixtures and one more monitor on DP-1's AUX channel.
bool makeLaptop(const QString &root)
{
    const QString fixtures = QStringLiteral(DRM_FIXTURES);
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), fixtures + QStringLiteral("/laptop/sys"), root}) != 0)
        return false;
    const QString dp = root + QStringLiteral("/sys/devices/pci0000:00/0000:00:02.0/drm/card0/card0-DP-1");
    QDir().mkpath(dp + QStringLiteral("/i2c-6"));
    QFile::remove(dp + QStringLiteral("/enabled"));
    QFile status(dp + QStringLiteral("/status"));
    QFile::remove(dp + QStringLiteral("/edid"));
    return status.open(QIODevice::WriteOnly) && status.write("connected\n") > 0
           && QFile::copy(fixtures + QStringLiteral("/desktop/sys/class/drm/card0-DP-1/edid"), dp + QStringLiteral("/edid"));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class Path { X11Before, DrmX11, DrmXWayland };

RefreshResult laptopRefresh(const QString &root, Path path, int transferMs)
{
    // The monitors on buses 5 and 6, the second silent.
    SimDisplays monitors;
    monitors.displays = {monitor(5, transferMs), monitor(6, transferMs)};
    monitors.find(6)->monitor->setFault(SimMonitor::Fault::NoReply);
    // X's screens: its three outputs with their EDIDs, or XWayland's one.
    SimDisplays x;
    QHash<uint32_t, QString> names;
    QHash<uint32_t, QByteArray> edids;
    const auto output = [&](uint32_t id, const QString &name, const QString &connector) {
        SimDisplays::Display d;
        d.number = id;
        d.name = name;
        d.builtin = name.startsWith(QLatin1String("eDP"));
        x.displays.append(d);
        names.insert(id, name);
        if (!connector.isEmpty())
            edids.insert(id, fileBytes(root + QStringLiteral("/sys/class/drm/") + connector + QStringLiteral("/edid")));
    };
    if (path == Path::DrmXWayland) {
        output(63, QStringLiteral("XWAYLAND0"), {});
    } else {
        output(63, QStringLiteral("eDP-1"), QStringLiteral("card0-eDP-1"));
        output(64, QStringLiteral("HDMI-1"), QStringLiteral("card0-HDMI-A-1"));
        output(65, QStringLiteral("DP-1"), QStringLiteral("card0-DP-1"));
    }

    std::unique_ptr<DrmScreens> drm;
    LinuxDisplays backends(root, [&](uint32_t id) { return drm->connectorOf(id); });
    drm = std::make_unique<DrmScreens>(
        root, x, [&](uint32_t id) { return names.value(id); }, [&](uint32_t id) { return edids.value(id); }, nullptr,
        [&](const DrmConnector &c) { return c.builtin || c.bus; });
    DisplayServices api = backends.api();
    Backlight backlight(root);
    const auto connectorDir = [&](uint32_t id) {
        return root + QStringLiteral("/sys/class/drm/card0-") + LinuxDisplays::drmConnector(root, names.value(id));
    };
    const auto device = [&](uint32_t id) {
        return x.isBuiltin(id) ? backlight.deviceFor(connectorDir(id)) : std::nullopt;
    };
    if (path == Path::X11Before) {
        api.canChange = [&](uint32_t id) { return device(id).has_value(); };
        api.getBrightness = [&](uint32_t id, float *level) -> int32_t {
            const auto d = device(id);
            const auto value = d ? backlight.level(*d) : std::nullopt;
            return value ? (*level = *value, 0) : -1;
        };
        api.serviceForDisplay = [&](uint32_t id) -> uint32_t {
            const auto bus = I2CBus::busFor(root, LinuxDisplays::drmConnector(root, names.value(id)));
            return bus ? uint32_t(*bus) + 1 : 0;
        };
    }
    api.avCreate = monitors.api.avCreate;
    api.avWrite = monitors.api.avWrite;
    api.avRead = monitors.api.avRead;
    ScreenService &screens = path == Path::X11Before ? static_cast<ScreenService &>(x) : *drm;
    ManualClock clock;
    DisplayManager dm(api, screens, clock);
    QElapsedTimer t;
    t.start();
    dm.refresh();
    const double call = t.nsecsElapsed() / 1e6;
    while (dm.readsPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double published = t.nsecsElapsed() / 1e6;
    int system = 0, ddc = 0;
    for (const DisplayBrightness &row : dm.displays()) {
        system += row.backend == BrightnessBackend::System;
        ddc += row.backend == BrightnessBackend::DDC;
    }
    if (system != 1 || ddc != 2)
        std::fprintf(stderr, "unexpected rows: %d system, %d DDC\n", system, ddc);
    return {call, published};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int transferMs = argc > 2 ? std::max(0, atoi(argv[2])) : 2;

    QList<double> sets, writes, after, refresh, published;
    for (int i = 0; i < runs; ++i) {
        const DragResult r = drag(transferMs);
        sets.append(r.sets);
        writes.append(r.writes);
        after.append(r.lastValueAfterMs);
        const RefreshResult r2 = refreshMs(transferMs);
        refresh.append(r2.callMs);
        published.append(r2.publishedMs);
    }
    // One exchange of a write: a 10 ms sleep and a write.
    const double exchangeMs = 10 + transferMs;
    // A monitor gets a level at most every 100 ms.
    const double turnMs = 100;
    // The slowest refresh: a good read (10 + 10 + 50 ms and three transfers)
    // and a silent monitor's five failed attempts (90 ms and three transfers each).
    const double refreshLimitMs = (70 + 3 * transferMs) + 5 * (90 + 3 * transferMs);

    std::printf("| figure | median of %d | floor set by the sleeps |\n|---|---|---|\n", runs);
    std::printf("| luminance sets sent for 100 moves in 1 s | %.0f | one a turn (%.0f ms), the first at once: at "
                "most %.0f |\n",
                median(sets), turnMs, 1000 / turnMs + 1);
    std::printf("| I2C writes for 100 moves in 1 s | %.0f | one per set |\n", median(writes));
    std::printf("| last move to last value on the monitor | %.1f ms | the rest of its turn, then one exchange (%.0f ms): "
                "at most %.0f ms |\n",
                median(after), exchangeMs, turnMs + exchangeMs);
    std::printf("| refresh() call (GUI thread held): backlight panel, a DDC monitor, a silent DDC monitor | %.2f ms | "
                "none: the reads run on the DDC queue |\n",
                median(refresh));
    std::printf("| refresh() to the read levels published | %.1f ms | %.0f ms |\n", median(published), refreshLimitMs);

    QTemporaryDir dir;
    if (!makeLaptop(dir.path())) {
        std::fprintf(stderr, "could not lay out the laptop's sysfs\n");
        return 1;
    }
    const struct {
        Path path;
        const char *name;
    } paths[] = {{Path::X11Before, "X11, outputs by name (before)"},
                 {Path::DrmX11, "X11, DRM connectors by EDID"},
                 {Path::DrmXWayland, "XWayland, DRM connectors"}};
    std::printf("\n| laptop sysfs: panel, DDC monitor, silent DDC monitor | refresh() call (GUI thread), median of %d "
                "| to the read levels published |\n|---|---|---|\n",
                runs);
    QList<double> calls[3], levels[3];
    // Interleaved, so that a busy moment of the machine falls on every path alike.
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 3; ++p) {
            const RefreshResult r = laptopRefresh(dir.path(), paths[p].path, transferMs);
            calls[p].append(r.callMs);
            levels[p].append(r.publishedMs);
        }
    }
    for (int p = 0; p < 3; ++p)
        std::printf("| %s | %.2f ms | %.1f ms |\n", paths[p].name, median(calls[p]), median(levels[p]));
    return 0;
}
