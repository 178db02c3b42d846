/*
 * Unit tests drive KeyboardLockManager over a SimMachine, whose simulated keyboard taps, alerts,
 * manual clock, texts and session events take the place of the platform's, and check what each
 * path leaves behind: the tap log, live taps, active timers, the unlock panel, shown warnings and
 * isLockedChanged emissions. Each test builds its own Fixture or SimMachine, so nothing carries
 * over between them. The last two tests leave the simulation: one puts real X11 taps under the
 * manager, the other reads the Linux platform texts directly.
 */
#include "desk/keyboardlockmanager.h"
#include "desk/unlockpanel.h"
#include "platform/linux/linuxplatform.h"
#include "platform/linux/x11keyboardtaps.h"
#include "platform/sim/simmachine.h"
#include "support/mactexts.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestKeyboardLock : public QObject
{
    Q_OBJECT
private slots:
    void withoutPermissionPromptsAndStaysUnlocked();
    void refusedTapShowsAlert_data();
    void refusedTapShowsAlert();
    void lockSwallowsKeysUntilUnlock();
    void autoUnlockAfterTwoMinutes();
    void oldTimerNeverEndsLaterLock();
    void disabledTapIsEnabledAgain();
    void panelIsBuiltOnceWithItsTexts();
    void panelButtonUnlocks();
    void sessionLockOrSleepEndsTheLock();
    void unlockWhenUnlockedStillPublishes();
    void destroyingWhileLockedReleasesKeyboard();
    void withoutXServerLockReportsTapFailure();
    void linuxInstructionNamesNoMacPlace();
};

namespace {

// The failure texts expected whenever the tap can't be made or held; the refused-tap rows and the
// X11 test both compare against them.
const QString tapFailure = QStringLiteral("Couldn't lock the keyboard.");
const QString tapFailureDetail =
    QStringLiteral("The keyboard event tap couldn't be created. Check Accessibility permission and try again.");

// machine is declared before manager, so it is built first and destroyed last, and the services
// handed to the manager exist for its whole life.
struct Fixture
{
    // Mac texts are set before any test runs, so the warnings compared below carry that wording.
    Fixture() { machine.platformTexts = macTexts(); }
    SimMachine machine;
    KeyboardLockManager manager{machine.keyboardTaps(), machine.alerts(), machine.clock(), machine.texts(),
                                machine.sessionEvents()};
};

} // namespace

void TestKeyboardLock::withoutPermissionPromptsAndStaysUnlocked()
{
    Fixture f;
    // Without the permission, lock() is expected to prompt and stop there: the keyboard log holds
    // only "prompt", no signal fires and no panel is built.
    f.machine.perms.accessibility = false;
    QSignalSpy spy(&f.manager, &KeyboardLockManager::isLockedChanged);
    f.manager.lock();
    QVERIFY(!f.manager.isLocked());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.machine.keyboard.log, QStringList{QStringLiteral("prompt")});
    QVERIFY(!f.manager.panel());
    QCOMPARE(f.machine.warnings.shown.size(), 1);
    QCOMPARE(f.machine.warnings.shown[0].messageText, QStringLiteral("Enable Accessibility to lock the keyboard."));
    QCOMPARE(f.machine.warnings.shown[0].informativeText,
             QStringLiteral("Go to System Settings › Privacy & Security › Accessibility and turn on Tavlo, then try again."));
    // pressKey() returns true when the key gets through, so true here means nothing swallows keys.
    QVERIFY(f.machine.keyboard.pressKey());
}

void TestKeyboardLock::refusedTapShowsAlert_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<QStringList>("log");
    // Two ways the lock fails: the system refuses the tap at creation, or the tap is created and
    // enabled but another program holds the keyboard, so it is invalidated again. The logs differ,
    // but every later check is the same for both rows.
    QTest::newRow("system refuses the tap") << true << false << QStringList{"create"};
    QTest::newRow("another program holds the keyboard") << false << true << QStringList{"create", "enable", "invalidate"};
}

void TestKeyboardLock::refusedTapShowsAlert()
{
    QFETCH(bool, refused);
    QFETCH(bool, heldElsewhere);
    QFETCH(QStringList, log);
    Fixture f;
    f.machine.keyboard.refuseTaps = refused;
    f.machine.keyboard.heldElsewhere = heldElsewhere;
    f.manager.lock();
    QVERIFY(!f.manager.isLocked());
    QCOMPARE(f.machine.keyboard.log, log);
    // No tap, timer or panel survives either failure, and with permission granted no prompt is
    // made.
    QCOMPARE(f.machine.keyboard.liveTaps(), 0);
    QVERIFY(!f.manager.panel());
    QCOMPARE(f.machine.manualClock.activeTimers(), 0);
    QCOMPARE(f.machine.warnings.shown.size(), 1);
    QCOMPARE(f.machine.warnings.shown[0].messageText, tapFailure);
    QCOMPARE(f.machine.warnings.shown[0].informativeText, tapFailureDetail);
    QCOMPARE(f.machine.keyboard.prompts, 0);
}

void TestKeyboardLock::lockSwallowsKeysUntilUnlock()
{
    Fixture f;
    QSignalSpy spy(&f.manager, &KeyboardLockManager::isLockedChanged);
    f.manager.lock();
    QVERIFY(f.manager.isLocked());
    // A successful lock() emits isLockedChanged exactly once.
    QCOMPARE(spy.count(), 1);
    QVERIFY(!f.machine.keyboard.pressKey());
    QVERIFY(f.manager.panel() && f.manager.panel()->isVisible());
    QCOMPARE(f.machine.manualClock.activeTimers(), 1);
    QVERIFY(f.machine.warnings.shown.isEmpty());

    f.manager.unlock();
    QVERIFY(!f.manager.isLocked());
    QCOMPARE(spy.count(), 2);
    QVERIFY(f.machine.keyboard.pressKey());
    // unlock() hides the panel but keeps it, so panel() still returns it.
    QVERIFY(!f.manager.panel()->isVisible());
    QCOMPARE(f.machine.manualClock.activeTimers(), 0);
    QCOMPARE(f.machine.keyboard.liveTaps(), 0);
    // The tap's whole life in order: created and enabled by lock(), disabled before it is
    // invalidated by unlock().
    QCOMPARE(f.machine.keyboard.log, (QStringList{"create", "enable", "disable", "invalidate"}));
}

void TestKeyboardLock::autoUnlockAfterTwoMinutes()
{
    Fixture f;
    f.manager.lock();
    // The auto-unlock falls at exactly 120 s: at 119 s the lock still holds, one more second ends
    // it.
    f.machine.manualClock.advance(119s);
    QVERIFY(f.manager.isLocked());
    QVERIFY(!f.machine.keyboard.pressKey());
    f.machine.manualClock.advance(1s);
    QVERIFY(!f.manager.isLocked());
    QVERIFY(f.machine.keyboard.pressKey());
    QVERIFY(!f.manager.panel()->isVisible());
}

void TestKeyboardLock::oldTimerNeverEndsLaterLock()
{
    Fixture f;
    f.manager.lock();
    // Worked times: first lock at 0 s, unlock at 60 s, second lock at 61 s. The first lock's 120 s
    // end at 120 s, yet the lock must hold until 61 + 120 = 181 s, checked at 180 s and 181 s.
    f.machine.manualClock.advance(60s);
    f.manager.unlock();
    f.machine.manualClock.advance(1s);
    f.manager.lock();
    // The first lock's two minutes are up; the second's are not.
    f.machine.manualClock.advance(60s);
    QVERIFY(f.manager.isLocked());
    f.machine.manualClock.advance(59s);
    QVERIFY(f.manager.isLocked());
    f.machine.manualClock.advance(1s);
    QVERIFY(!f.manager.isLocked());
}

void TestKeyboardLock::disabledTapIsEnabledAgain()
{
    Fixture f;
    f.manager.lock();
    // grabs counts tap enables; lock() makes the first.
    QCOMPARE(f.machine.keyboard.grabs, 1);
    // Each simulated disable notice must be answered by enabling the tap again, so keys stay
    // swallowed and grabs rises by one per notice: 1 + 3 = 4.
    for (int i = 0; i < 3; ++i) {
        f.machine.keyboard.disableTaps();
        QVERIFY(!f.machine.keyboard.pressKey());
    }
    QCOMPARE(f.machine.keyboard.grabs, 4);
    QVERIFY(f.manager.isLocked());

    // After the unlock a stray notice re-enables nothing.
    f.manager.unlock();
    f.machine.keyboard.disableTaps();
    QVERIFY(f.machine.keyboard.pressKey());
    QCOMPARE(f.machine.keyboard.grabs, 4);

    // Another program took the keyboard meanwhile: the lock says it's off.
    f.manager.lock();
    // With the keyboard held elsewhere the re-enable fails, and the manager ends the lock and
    // hides its panel.
    f.machine.keyboard.heldElsewhere = true;
    f.machine.keyboard.disableTaps();
    QVERIFY(!f.manager.isLocked());
    QVERIFY(!f.manager.panel()->isVisible());
}

void TestKeyboardLock::panelIsBuiltOnceWithItsTexts()
{
    Fixture f;
    f.manager.lock();
    UnlockPanel *panel = f.manager.panel();
    QVERIFY(panel);
    QCOMPARE(panel->windowTitle(), QStringLiteral("Keyboard Lock"));
    // A fixed 320 by 150 size, kept above other windows, taking no focus and offering no close
    // button.
    QCOMPARE(panel->size(), QSize(320, 150));
    QCOMPARE(panel->heading()->text(), QStringLiteral("Keyboard locked — safe to clean"));
    QCOMPARE(panel->detail()->text(),
             QStringLiteral("All key presses are ignored. Mouse still works.\nAuto-unlocks in 2 min."));
    QCOMPARE(panel->unlockButton()->text(), QStringLiteral("Unlock Keyboard"));
    const Qt::WindowFlags flags = panel->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));

    f.manager.unlock();
    f.manager.lock();
    // A second lock reuses the same panel object and shows it again with the same heading.
    QCOMPARE(f.manager.panel(), panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->heading()->text(), QStringLiteral("Keyboard locked — safe to clean"));
}

void TestKeyboardLock::panelButtonUnlocks()
{
    Fixture f;
    f.manager.lock();
    // Clicking the panel's button has the effect of unlock(): keys pass and the timer is gone.
    QTest::mouseClick(f.manager.panel()->unlockButton(), Qt::LeftButton);
    QVERIFY(!f.manager.isLocked());
    QVERIFY(f.machine.keyboard.pressKey());
    QCOMPARE(f.machine.manualClock.activeTimers(), 0);
}

void TestKeyboardLock::sessionLockOrSleepEndsTheLock()
{
    // A screen locker must find the keyboard free.
    Fixture f;
    QSignalSpy spy(&f.manager, &KeyboardLockManager::isLockedChanged);
    // With nothing locked, a session lock or sleep emits nothing.
    f.machine.session.lockOrSleep(); // nothing held: nothing to end
    QCOMPARE(spy.count(), 0);
    f.manager.lock();
    QVERIFY(!f.machine.keyboard.pressKey());
    f.machine.session.lockOrSleep();
    QVERIFY(!f.manager.isLocked());
    // Two emissions: one for lock(), one for the unlock the session event forces.
    QCOMPARE(spy.count(), 2);
    QVERIFY(f.machine.keyboard.pressKey());
    QCOMPARE(f.machine.keyboard.liveTaps(), 0);
    QVERIFY(!f.manager.panel()->isVisible());
    QCOMPARE(f.machine.manualClock.activeTimers(), 0);
}

void TestKeyboardLock::unlockWhenUnlockedStillPublishes()
{
    Fixture f;
    QSignalSpy spy(&f.manager, &KeyboardLockManager::isLockedChanged);
    // unlock() while already unlocked still emits isLockedChanged once, but touches no tap and
    // builds no panel.
    f.manager.unlock();
    QCOMPARE(spy.count(), 1);
    QVERIFY(!f.manager.isLocked());
    QVERIFY(f.machine.keyboard.log.isEmpty());
    QVERIFY(!f.manager.panel());
}

void TestKeyboardLock::destroyingWhileLockedReleasesKeyboard()
{
    // No Fixture here: the manager lives in an inner scope so its destructor runs while locked,
    // and the machine outlives it to show the keyboard freed with no tap or timer left.
    SimMachine machine;
    {
        KeyboardLockManager manager(machine.keyboardTaps(), machine.alerts(), machine.clock(), machine.texts(),
                                    machine.sessionEvents());
        manager.lock();
        QVERIFY(!machine.keyboard.pressKey());
    }
    QVERIFY(machine.keyboard.pressKey());
    QCOMPARE(machine.keyboard.liveTaps(), 0);
    QCOMPARE(machine.manualClock.activeTimers(), 0);
}

void TestKeyboardLock::withoutXServerLockReportsTapFailure()
{
    // A session without X (Wayland alone): nothing to connect a tap to.
    SimMachine machine;
    // Real X11 taps replace the simulated ones; their connection failure must reach the same alert
    // as a refused tap and leave the keyboard unheld.
    X11KeyboardTaps taps(QByteArrayLiteral(":4711"));
    KeyboardLockManager manager(taps, machine.alerts(), machine.clock(), machine.texts(), machine.sessionEvents());
    manager.lock();
    QVERIFY(!manager.isLocked());
    QVERIFY(!taps.holdsKeyboard());
    QCOMPARE(machine.warnings.shown.size(), 1);
    QCOMPARE(machine.warnings.shown[0].messageText, tapFailure);
}

void TestKeyboardLock::linuxInstructionNamesNoMacPlace()
{
    // Both Linux variants are checked: X11 (false) and Wayland (true).
    for (const bool wayland : {false, true}) {
        const PlatformTexts texts = PlatformTexts::forLinux(wayland);
        for (const QString &text : {texts.accessibilityInstruction, texts.keyboardTapFailure, texts.accessibilityHelp,
                                    texts.cameraInstruction, texts.yourComputer}) {
            // Each text must be non-empty and free of the macOS wording; the offending text is
            // printed when the check fails.
            QVERIFY(!text.isEmpty());
            QVERIFY2(!text.contains(QLatin1String("System Settings")) && !text.contains(QLatin1String("Mac"))
                         && !text.contains(QLatin1String("Accessibility permission")),
                     qPrintable(text));
        }
    }
}

QTEST_MAIN(TestKeyboardLock)
#include "tst_keyboardlock.moc"
