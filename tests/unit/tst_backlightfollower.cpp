// The desktop's brightness keys move the built-in panel's backlight outside
// Tavlo; with display sync on the demo's DDC monitor follows.
#include "displays/backlightfollower.h"
#include "displays/displaymanager.h"
#include "platform/sim/simmachine.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestBacklightFollower : public QObject
{
    Q_OBJECT

private slots:
    void followsWhileSyncIsOn_data()
    {
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("announces"); // the desktop's own signal, else a read twice a second
        QTest::newRow("sync on, desktop signal") << true << true;
        QTest::newRow("sync on, backlight read") << true << false;
        QTest::newRow("sync off, desktop signal") << false << true;
        QTest::newRow("sync off, backlight read") << false << false;
    }

    void followsWhileSyncIsOn()
    {
        QFETCH(bool, sync);
        QFETCH(bool, announces);
        SimMachine machine;
        machine.addDemoHardware();
        machine.backlightNews.setAnnounces(announces);
        SimMonitor &dell = *machine.displays.find(2)->monitor;
        dell.setDelay(0ms);
        DisplayManager displays(machine.displayServices(), machine.screens(), machine.clock());
        BacklightFollower follower(displays, machine.backlightEvents(), machine.clock());
        const int idleTimers = machine.manualClock.activeTimers();

        displays.refresh();
        displays.waitForDDC();
        displays.setSyncEnabled(sync);
        displays.waitForDDC();
        // The monitors' read-backs of what sync sent them (a second later).
        machine.manualClock.advance(1s);
        displays.waitForDDC();
        // The built-in panel leads at 62 %; without sync the monitor keeps its 40.
        const uint16_t before = dell.luminance();
        QCOMPARE(before, sync ? 62 : 40);
        QCOMPARE(machine.backlightNews.watching, sync);
        // Nothing new runs with sync off; with it on, a read only where the
        // desktop says nothing.
        QCOMPARE(machine.manualClock.activeTimers(), idleTimers + (sync && !announces ? 1 : 0));

        machine.setBacklightFromOutside(0.3f);
        if (!announces) {
            // At most twice a second.
            machine.manualClock.advance(400ms);
            displays.waitForDDC();
            QCOMPARE(dell.luminance(), before);
            machine.manualClock.advance(100ms);
        }
        displays.waitForDDC();
        QCOMPARE(dell.luminance(), sync ? 30 : 40);
        const QList<DisplayBrightness> rows = displays.displays();
        QCOMPARE(rows[1].brightness, sync ? double(0.3f) : 0.4);

        // Sync off again: the follower lets go of the desktop and its timer.
        machine.manualClock.advance(1s);
        displays.waitForDDC();
        displays.setSyncEnabled(false);
        QCOMPARE(machine.backlightNews.watching, false);
        QCOMPARE(machine.manualClock.activeTimers(), idleTimers);
        machine.setBacklightFromOutside(0.9f);
        machine.manualClock.advance(2s);
        displays.waitForDDC();
        QCOMPARE(dell.luminance(), sync ? 30 : 40);
    }

    // A desktop that starts announcing later ends the reads.
    void desktopArrivingEndsTheReads()
    {
        SimMachine machine;
        machine.addDemoHardware();
        DisplayManager displays(machine.displayServices(), machine.screens(), machine.clock());
        BacklightFollower follower(displays, machine.backlightEvents(), machine.clock());
        displays.refresh();
        displays.setSyncEnabled(true);
        QVERIFY(follower.polling());
        machine.backlightNews.setAnnounces(true);
        QVERIFY(!follower.polling());
        machine.backlightNews.setAnnounces(false);
        QVERIFY(follower.polling());
        displays.waitForDDC();
    }
};

QTEST_GUILESS_MAIN(TestBacklightFollower)
#include "tst_backlightfollower.moc"
