// Power figures: a battery read on a laptop's sysfs tree, and how long a
// kernel uevent or a new screen takes to reach the published trigger reason.
// Usage: power_bench [runs]   (the uevent figure needs root, the screen
// figure an X server with RandR 1.5, e.g. under xvfb-run)
#include "platform/clock.h"
#include "platform/linux/qtactivedisplays.h"
#include "platform/linux/sysfspower.h"
#include "platform/linux/ueventmonitor.h"
#include "platform/qtclock.h"
#include "platform/sim/simpower.h"
#include "platform/sim/simprocesses.h"
#include "power/batteryreader.h"
#include "power/keepawakemanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text + '\n');
}

QString laptopTree(const QTemporaryDir &dir)
{
    const QString base = dir.path() + QStringLiteral("/sys/class/power_supply/");
    const QList<QPair<const char *, const char *>> files = {
        {"AC/type", "Mains"}, {"AC/online", "0"}, {"BAT0/type", "Battery"}, {"BAT0/status", "Discharging"},
        {"BAT0/capacity", "87"}, {"BAT0/charge_now", "4350000"}, {"BAT0/charge_full", "5000000"},
        {"BAT0/charge_full_design", "5500000"}, {"BAT0/cycle_count", "212"}, {"BAT0/voltage_now", "12600000"},
        {"BAT0/current_now", "1450000"}, {"BAT0/temp", "304"}};
    for (const auto &[file, text] : files)
        write(base + QLatin1String(file), text);
    return dir.path();
}

struct Figures
{
    QList<double> ms;
    int missed = 0;

    // Waits for the reason to read `want`, timed from `since`.
    void waitFor(const KeepAwakeManager &keep, const QString &want, const QElapsedTimer &since)
    {
        while (keep.triggerReason() != want && since.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (keep.triggerReason() == want)
            ms.append(since.nsecsElapsed() / 1e6);
        else
            ++missed;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    QTemporaryDir dir;
    const QString root = laptopTree(dir);

    // A battery read, as the battery thread makes it.
    SysfsPowerSources sysfs(root);
    QList<double> reads;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const BatterySnapshot s = BatteryReader::read(sysfs);
        reads.append(t.nsecsElapsed() / 1e6);
        if (!s.isPresent)
            qFatal("fixture not read");
    }
    std::printf("| battery read, laptop tree (2 supplies, 13 files) | %.3f ms |\n", median(reads));

    // Adapter plugged in: the kernel's uevent, then the evaluation.
    SimAssertions assertions;
    SimRunningApps apps;
    QtClock clock;
    QtActiveDisplays displays;
    SimProcesses processes;
    SimNotifications notifications;
    KeepAwakeManager keep({assertions, sysfs, displays, apps, clock, processes, notifications});
    keep.setTriggerACPower(true);
    keep.setTriggerExternalDisplay(true);

    UeventMonitor monitor("mem"); // this machine may have no power supply to make events with
    QFile trigger(QStringLiteral("/sys/class/mem/null/uevent"));
    QObject::connect(&monitor, &UeventMonitor::event, &sysfs, &PowerSources::changed);
    Figures uevent;
    if (monitor.isListening() && trigger.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        for (int i = 0; i < runs; ++i) {
            write(root + QStringLiteral("/sys/class/power_supply/AC/online"), i % 2 ? "0" : "1");
            QElapsedTimer t;
            t.start();
            trigger.write("change\n");
            uevent.waitFor(keep, i % 2 ? QString() : QStringLiteral("power adapter"), t);
            QTest::qWait(20);
        }
        std::printf("| kernel uevent to published reason (adapter on/off, %lld of %d) | %.3f ms |\n",
                    qlonglong(uevent.ms.size()), runs, median(uevent.ms));
    } else {
        std::printf("| kernel uevent to published reason | not measured (needs root) |\n");
    }

    // A second screen: a RandR monitor added and removed with xrandr.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        write(root + QStringLiteral("/sys/class/power_supply/AC/online"), "0");
        keep.evaluate();
        Figures screen;
        for (int i = 0; i < std::min(runs, 10); ++i) {
            const bool add = QGuiApplication::screens().size() < 2;
            QProcess xrandr;
            xrandr.start(QStringLiteral("xrandr"),
                         add ? QStringList{"--setmonitor", "bench", "640/170x480/130+0+0", "none"}
                             : QStringList{"--delmonitor", "bench"});
            xrandr.waitForFinished();
            // From the moment the server knows (xrandr has returned).
            QElapsedTimer t;
            t.start();
            screen.waitFor(keep, add ? QStringLiteral("external display") : QString(), t);
        }
        std::printf("| screen added or removed (xrandr returned) to published reason (%lld of %d) | %.3f ms |\n",
                    qlonglong(screen.ms.size()), std::min(runs, 10), median(screen.ms));
    }
    return 0;
}
