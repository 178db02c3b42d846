/*
 * Unit tests for KeepAwakeManager, driven only through simulated services: assertions, power
 * sources, display count, running apps, a manual clock, processes and notifications, all gathered
 * in Machine and handed over by services(). The manual side is tested as modes, scopes, expiry
 * timers, process watches and the fallback from lid to system to screen when a part is refused or
 * lost. The automatic side is tested as triggers (external display, power adapter, watched apps)
 * that an evaluation turns into one reason string and one auto assertion. Results are read back
 * from the fakes' assertion log, held list, creation count, live timers and sent notices, so the
 * order of creates and releases is checked exactly. Changes that the fakes raise themselves reach
 * the manager through the event loop, hence the QTRY_COMPARE, wait and processEvents calls.
 */
#include "platform/sim/manualclock.h"
#include "platform/sim/simpower.h"
#include "platform/sim/simprocesses.h"
#include "power/keepawakemanager.h"
#include "ui/deskformat.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using KeepAwakeMode::Mode;

namespace {

// One fake of each service for a single test. Every test declares its Machine before the manager,
// so the fakes still exist when the manager's destructor releases its assertions
// (destructionReleasesBoth relies on this).
struct Machine
{
    // Tests steer it with refuseWith, refuseTypes and lid, and read back log, held, creations and
    // find(); lose() drops a held assertion as if the system had refused it after creation.
    SimAssertions assertions;
    // setDescriptions and setProvidingType feed the battery and adapter state; reads() counts how
    // often the manager read the descriptions.
    SimPowerSources power;
    // count is set directly before the manager exists; setCount changes it later and also
    // notifies, with the notice arriving through the event loop.
    SimActiveDisplays displays;
    SimRunningApps apps;
    // advance() moves time and fires the timers that fall due; activeTimers() counts those still
    // alive, which is how the tests see expiry and battery-polling timers go away.
    ManualClock clock;
    // running lists pid and name pairs that startWhile can find; end(pid) finishes one, and
    // watches() counts the live watches.
    SimProcesses processes;
    // sent collects each notice as one "title | body" string.
    SimNotifications notices;

    // The braces fill KeepAwakeManager::Services in member order, so this list must follow that
    // order and gain a fake whenever Services gains a member.
    KeepAwakeManager::Services services()
    {
        return {assertions, power, displays, apps, clock, processes, notices};
    }

    // A laptop battery at percent, on the adapter or not.
    void battery(int percent, bool plugged)
    {
        // A single power-source description. Max Capacity is 100, so Current Capacity is the
        // percentage itself: battery(19, false) describes 19% on battery.
        power.setDescriptions(QList<std::optional<QVariantMap>>{QVariantMap{
            {QStringLiteral("Current Capacity"), percent},
            {QStringLiteral("Max Capacity"), 100},
            {QStringLiteral("Is Charging"), false},
            {QStringLiteral("Power Source State"),
             plugged ? QStringLiteral("AC Power") : QStringLiteral("Battery Power")}}});
        // The providing type is kept in step with the description's state, so the adapter trigger
        // and the battery read both see the same plugged state.
        power.setProvidingType(plugged ? QStringLiteral("AC Power") : QStringLiteral("Battery Power"));
    }
};

using Scope = KeepAwakeScope::Scope;
// The type names as QString, for building expected log lines such as the keep-awake name, a space
// and systemType, and for refuseTypes, which is a QStringList.
const QString systemType = QString::fromLatin1(AssertionType::system);
const QString lidType = QString::fromLatin1(AssertionType::lid);

// Brace-initialises RunningApplication as {policy, id, name}; appList writes these braces out
// itself to build an entry with no id.
RunningApplication app(const char *id, std::optional<QString> name, int policy = RunningApplication::Regular)
{
    return {policy, QString::fromUtf8(id), std::move(name)};
}

// availableApps in the manager's own order, which is its sorted order, so tests compare sorting
// and filtering in one list.
QStringList names(const KeepAwakeManager &m)
{
    QStringList list;
    for (const WatchableApp &a : m.availableApps())
        list.append(a.name);
    return list;
}

} // namespace

// QTest runs the private slots in declaration order and calls initTestCase before any of them, so
// the locale used for sorting app names is fixed before appList.
class TestKeepAwake : public QObject
{
    Q_OBJECT
private slots:
    // Names sort as the user's language does; the tests speak English.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Manual side: modes, expiry, refused and lost assertions, and cleanup on destruction.
    void modeFromRawValue();
    void offWhileOffPublishesAgain();
    void switchingReleasesBeforeCreating();
    void timedAndIndefiniteProperties();
    void expiryEndsThePeriodInOrder();
    void anOldTimerNeverEndsANewPeriod();
    void refusedAssertionReturnsToOff();
    void lostAssertionReturnsToOff();
    void destructionReleasesBoth();

    // Automatic side: triggers, the reason string, a single auto assertion and retries.
    void reasons_data();
    void reasons();
    void oneAssertionWhileActive();
    void refusedAutoAssertionIsRetried();
    void lostAutoAssertionIsRetried();
    void systemEventsEvaluateLater();
    void appList();

    // Scopes: system and lid parts, fallbacks, process watches, low-battery release and auto
    // scopes.
    void scopeFromRawValue();
    void scopes_data();
    void scopes();
    void lostPartsFallBack();
    void newScopeKeepsTheEnd();
    void whileAProcessRuns();
    void lidLetsGoWithANotice_data();
    void lidLetsGoWithANotice();
    void autoScopes();
    void autoLidOnLowBattery();
    void operationsEvaluateAtOnce_data();
    void operationsEvaluateAtOnce();
};

// Raw values are matched exactly: "oneHour" parses, while "OneHour" and "1h" do not; the loop
// proves rawValue and fromRawValue round-trip for every case.
void TestKeepAwake::modeFromRawValue()
{
    QCOMPARE(KeepAwakeMode::fromRawValue(QStringLiteral("oneHour")), std::optional(KeepAwakeMode::OneHour));
    QCOMPARE(KeepAwakeMode::fromRawValue(QStringLiteral("OneHour")), std::nullopt);
    QCOMPARE(KeepAwakeMode::fromRawValue(QStringLiteral("1h")), std::nullopt);
    for (Mode mode : KeepAwakeMode::allCases)
        QCOMPARE(KeepAwakeMode::fromRawValue(KeepAwakeMode::rawValue(mode)), std::optional(mode));
}

// Setting Off while already Off still emits modeChanged and expiresAtChanged once each, but makes
// no assertion call at all.
void TestKeepAwake::offWhileOffPublishesAgain()
{
    Machine m;
    KeepAwakeManager keep(m.services());
    QSignalSpy mode(&keep, &KeepAwakeManager::modeChanged);
    QSignalSpy expires(&keep, &KeepAwakeManager::expiresAtChanged);
    keep.set(KeepAwakeMode::Off);
    QCOMPARE(mode.count(), 1);
    QCOMPARE(expires.count(), 1);
    QCOMPARE(m.assertions.creations, 0);
    QVERIFY(m.assertions.log.isEmpty());
}

// After 10 minutes on ThirtyMinutes, switching to OneHour releases the old assertion before
// creating the new one, so at most one manual assertion is ever held; the expiry counts 3600 s
// from the switch, and only one timer stays alive.
void TestKeepAwake::switchingReleasesBeforeCreating()
{
    Machine m;
    KeepAwakeManager keep(m.services());
    keep.set(KeepAwakeMode::ThirtyMinutes);
    m.clock.advance(10min);
    keep.set(KeepAwakeMode::OneHour);
    QCOMPARE(m.assertions.log, (QStringList{"create Tavlo Keep Awake", "release Tavlo Keep Awake", "create Tavlo Keep Awake"}));
    QCOMPARE(m.assertions.held.size(), 1);
    QCOMPARE(keep.expiresAt(), m.clock.now().addSecs(3600));
    QCOMPARE(m.clock.activeTimers(), 1);

    // The same mode again starts the countdown afresh.
    m.clock.advance(20min);
    // Setting the same mode again creates a third assertion (initial, switch, repeat) and moves
    // the expiry to now + 3600, with one still held.
    keep.set(KeepAwakeMode::OneHour);
    QCOMPARE(keep.expiresAt(), m.clock.now().addSecs(3600));
    QCOMPARE(m.assertions.held.size(), 1);
    QCOMPARE(m.assertions.creations, 3);
}

// Timed modes pass their length in the assertion properties; Indefinite passes no timeout, has no
// expiry and no timer, so 24 hours later it still holds.
void TestKeepAwake::timedAndIndefiniteProperties()
{
    Machine m;
    KeepAwakeManager keep(m.services());
    keep.set(KeepAwakeMode::TwoHours);
    const QVariantMap timed = m.assertions.held.last().properties;
    QCOMPARE(timed.value("AssertType"), QVariant("PreventUserIdleDisplaySleep"));
    QCOMPARE(timed.value("AssertName"), QVariant("Tavlo Keep Awake"));
    // The timeout must be stored as an Int; a value of another type with the same number fails
    // this check.
    QCOMPARE(timed.value("TimeoutSeconds").typeId(), QMetaType::Int);
    QCOMPARE(timed.value("TimeoutSeconds").toInt(), 7200);
    QCOMPARE(keep.expiresAt(), m.clock.now().addSecs(7200));

    keep.set(KeepAwakeMode::Indefinite);
    QVERIFY(!m.assertions.held.last().properties.contains("TimeoutSeconds"));
    QVERIFY(!keep.expiresAt());
    QVERIFY(!keep.hasExpiryTimer());
    m.clock.advance(24h);
    QCOMPARE(keep.mode(), KeepAwakeMode::Indefinite);
    QCOMPARE(m.assertions.held.size(), 1);
}

void TestKeepAwake::expiryEndsThePeriodInOrder()
{
    Machine m;
    KeepAwakeManager keep(m.services());
    keep.set(KeepAwakeMode::ThirtyMinutes);
    QStringList order;
    // The held count is captured when expiresAtChanged fires, which proves the assertion is
    // already released by then.
    connect(&keep, &KeepAwakeManager::expiresAtChanged, this, [&] {
        order << QStringLiteral("expiresAt held=%1").arg(m.assertions.held.size());
    });
    connect(&keep, &KeepAwakeManager::modeChanged, this, [&] { order << QStringLiteral("mode"); });
    // 29 minutes in, the thirty-minute period is still running; 61 s more makes 30 min 1 s.
    m.clock.advance(29min);
    QCOMPARE(keep.mode(), KeepAwakeMode::ThirtyMinutes);
    m.clock.advance(61s); // within the leeway
    // On expiry, release comes first, then expiresAtChanged, then modeChanged.
    QCOMPARE(order, (QStringList{"expiresAt held=0", "mode"}));
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QVERIFY(!keep.expiresAt());
    QCOMPARE(keep.assertionID(), 0u);
    QCoreApplication::processEvents(); // the spent timer is deleted later
    QCOMPARE(m.clock.activeTimers(), 0);
}

// The thirty-minute timer armed at t = 0 would fall due at t = 30 min; by then Indefinite was
// chosen at t = 20 min, and at t = 40 min it must still hold.
void TestKeepAwake::anOldTimerNeverEndsANewPeriod()
{
    Machine m;
    KeepAwakeManager keep(m.services());
    keep.set(KeepAwakeMode::ThirtyMinutes);
    m.clock.advance(20min);
    keep.set(KeepAwakeMode::Indefinite);
    m.clock.advance(20min);
    QCOMPARE(keep.mode(), KeepAwakeMode::Indefinite);
    QCOMPARE(m.assertions.held.size(), 1);
}

void TestKeepAwake::refusedAssertionReturnsToOff()
{
    Machine m;
    // A non-zero refuseWith makes every creation fail with that code.
    m.assertions.refuseWith = 5;
    KeepAwakeManager keep(m.services());
    QList<Mode> seen;
    connect(&keep, &KeepAwakeManager::modeChanged, this, [&] { seen << keep.mode(); });
    keep.set(KeepAwakeMode::OneHour);
    // modeChanged fires twice: first for OneHour, then for Off once the creation fails. No ID,
    // expiry or timer is left behind.
    QCOMPARE(seen, (QList<Mode>{KeepAwakeMode::OneHour, KeepAwakeMode::Off}));
    QCOMPARE(keep.assertionID(), 0u);
    QVERIFY(!keep.expiresAt());
    QVERIFY(!keep.hasExpiryTimer());
    QCOMPARE(m.clock.activeTimers(), 0);
}

void TestKeepAwake::lostAssertionReturnsToOff()
{
    // The desktop refuses the assertion only after it was made, or never answers.
    Machine m;
    // Only the adapter applies, so the auto side holds one assertion before the manual one is
    // made.
    m.power.setProvidingType(QStringLiteral("AC Power"));
    KeepAwakeManager keep(m.services());
    keep.setTriggerACPower(true);
    keep.evaluate();
    const uint32_t automatic = keep.autoAssertionID();
    keep.set(KeepAwakeMode::ThirtyMinutes);
    QStringList order;
    connect(&keep, &KeepAwakeManager::expiresAtChanged, this, [&] { order << QStringLiteral("expiresAt"); });
    connect(&keep, &KeepAwakeManager::modeChanged, this, [&] { order << QStringLiteral("mode"); });
    // Losing the manual assertion emits expiresAtChanged before modeChanged and clears the ID,
    // expiry and timer, as an expiry does.
    m.assertions.lose(keep.assertionID());
    QCOMPARE(order, (QStringList{"expiresAt", "mode"}));
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QCOMPARE(keep.assertionID(), 0u);
    QVERIFY(!keep.expiresAt());
    QVERIFY(!keep.hasExpiryTimer());
    QCOMPARE(m.clock.activeTimers(), 0);
    // The automatic side is not touched, and the lost one is never released.
    QCOMPARE(keep.autoAssertionID(), automatic);
    // Running past the original 30 minutes checks that nothing fires later: the log has no release
    // for the lost assertion and no further entry at all.
    m.clock.advance(31min);
    QCOMPARE(m.assertions.log, (QStringList{"create Tavlo Auto Awake", "create Tavlo Keep Awake", "lose Tavlo Keep Awake"}));
}

void TestKeepAwake::destructionReleasesBoth()
{
    Machine m;
    // The adapter is present so that the auto side also holds an assertion inside the scope below.
    m.power.setProvidingType(QStringLiteral("AC Power"));
    {
        KeepAwakeManager keep(m.services());
        keep.set(KeepAwakeMode::TwoHours);
        keep.setTriggerACPower(true);
        keep.evaluate();
        QCOMPARE(m.assertions.held.size(), 2);
    }
    QVERIFY(m.assertions.held.isEmpty());
    // The first two log entries are the two creates; on destruction the manual assertion is
    // released before the auto one, and no timer survives.
    QCOMPARE(m.assertions.log.mid(2), (QStringList{"release Tavlo Keep Awake", "release Tavlo Auto Awake"}));
    QCOMPARE(m.clock.activeTimers(), 0);
    // A change after the manager is gone reaches nobody.
    m.displays.setCount(2);
    QCoreApplication::processEvents();
}

// Each row gives the display count, providing type, watched ids in watch order, one switch for all
// three triggers, and the expected reason string.
void TestKeepAwake::reasons_data()
{
    QTest::addColumn<int>("displays");
    QTest::addColumn<QString>("providing");
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<bool>("triggersOn");
    QTest::addColumn<QString>("reason");

    QTest::newRow("built-in alone") << 1 << "Battery Power" << QStringList() << true << "";
    QTest::newRow("two displays") << 2 << "Battery Power" << QStringList() << true << "external display";
    // The display trigger goes by the count of active displays alone, so one external screen with
    // the lid closed counts as one and gives no reason.
    QTest::newRow("lid closed, one external") << 1 << "Battery Power" << QStringList() << true << "";
    QTest::newRow("adapter") << 1 << "AC Power" << QStringList() << true << "power adapter";
    QTest::newRow("no providing type") << 1 << "" << QStringList() << true << "";
    // com.b is watched before com.a, but com.a runs first, so "Alpha" wins: the first watched app
    // in running order names the reason, and only one app is named.
    QTest::newRow("first watched app in running order")
        << 1 << "Battery Power" << QStringList{"com.b", "com.a"} << true << "Alpha";
    // com.n is an accessory with no name: it still triggers when watched, and the reason falls
    // back to "app".
    QTest::newRow("watched app without a name") << 1 << "Battery Power" << QStringList{"com.n"} << true << "app";
    // Reasons are joined with ", " in a fixed order: display, adapter, app.
    QTest::newRow("all three in order")
        << 3 << "AC Power" << QStringList{"com.b"} << true << "external display, power adapter, Beta";
    // With every trigger off, the reason is empty even though all three conditions hold.
    QTest::newRow("triggers off") << 3 << "AC Power" << QStringList{"com.b"} << false << "";
}

void TestKeepAwake::reasons()
{
    QFETCH(int, displays);
    QFETCH(QString, providing);
    QFETCH(QStringList, watched);
    QFETCH(bool, triggersOn);
    QFETCH(QString, reason);

    Machine m;
    m.displays.count = displays;
    m.power.setProvidingType(providing.isEmpty() ? std::nullopt : std::optional(providing));
    // The running order is the order of this list; com.x has no name and is never watched.
    m.apps.apps = {app("com.a", QStringLiteral("Alpha")), app("com.x", std::nullopt),
                   app("com.b", QStringLiteral("Beta")), app("com.n", std::nullopt, RunningApplication::Accessory)};
    KeepAwakeManager keep(m.services());
    for (const QString &id : watched)
        keep.toggleWatchedApp(id);
    keep.setTriggerExternalDisplay(triggersOn);
    keep.setTriggerACPower(triggersOn);
    keep.setTriggerApps(triggersOn);
    QSignalSpy published(&keep, &KeepAwakeManager::triggerReasonChanged);
    keep.evaluate();
    // Each evaluate emits triggerReasonChanged once, even when the reason stays empty, as in the
    // "built-in alone" row.
    QCOMPARE(published.count(), 1);
    QCOMPARE(keep.triggerReason(), reason);
    QCOMPARE(keep.autoActive(), !reason.isEmpty());
    QCOMPARE(m.assertions.held.size(), reason.isEmpty() ? 0 : 1);
    // The auto assertion carries only its type and name and never a timeout.
    if (!reason.isEmpty())
        QCOMPARE(m.assertions.held.first().properties,
                 (QVariantMap{{"AssertType", "PreventUserIdleDisplaySleep"}, {"AssertName", "Tavlo Auto Awake"}}));
}

void TestKeepAwake::oneAssertionWhileActive()
{
    Machine m;
    m.displays.count = 2;
    m.power.setProvidingType(QStringLiteral("AC Power"));
    KeepAwakeManager keep(m.services());
    keep.setTriggerExternalDisplay(true);
    // Evaluating again with a longer reason keeps the same auto assertion, so creations stays 1.
    keep.evaluate();
    keep.setTriggerACPower(true);
    keep.evaluate();
    QCOMPARE(keep.triggerReason(), "external display, power adapter");
    QCOMPARE(m.assertions.creations, 1);

    // The manual side is independent.
    keep.set(KeepAwakeMode::Indefinite);
    keep.set(KeepAwakeMode::Off);
    QCOMPARE(keep.autoAssertionID() != 0, true);

    keep.setTriggerExternalDisplay(false);
    keep.setTriggerACPower(false);
    QSignalSpy active(&keep, &KeepAwakeManager::autoActiveChanged);
    keep.evaluate();
    // Exactly one autoActiveChanged fires, on the evaluation that finds no reason left, and that
    // evaluation releases the auto assertion.
    QCOMPARE(active.count(), 1);
    QVERIFY(!keep.autoActive());
    QCOMPARE(keep.triggerReason(), QString());
    QCOMPARE(keep.autoAssertionID(), 0u);
    QVERIFY(m.assertions.held.isEmpty());
}

void TestKeepAwake::refusedAutoAssertionIsRetried()
{
    Machine m;
    m.power.setProvidingType(QStringLiteral("AC Power"));
    m.assertions.refuseWith = 1;
    KeepAwakeManager keep(m.services());
    keep.setTriggerACPower(true);
    keep.evaluate();
    // autoActive reports that a reason applies, not that an assertion is held: here the ID is 0
    // because creation was refused.
    QVERIFY(keep.autoActive());
    QCOMPARE(keep.autoAssertionID(), 0u);
    m.assertions.refuseWith = 0;
    // The next evaluate retries the creation, and now it succeeds.
    keep.evaluate();
    QVERIFY(keep.autoAssertionID() != 0);
    QCOMPARE(m.assertions.held.size(), 1);
}

void TestKeepAwake::lostAutoAssertionIsRetried()
{
    Machine m;
    m.power.setProvidingType(QStringLiteral("AC Power"));
    KeepAwakeManager keep(m.services());
    keep.set(KeepAwakeMode::Indefinite);
    keep.setTriggerACPower(true);
    keep.evaluate();
    const uint32_t manual = keep.assertionID();
    // Losing the auto assertion clears only its ID; the reason, the manual mode and the manual ID
    // stay, and the next evaluate makes a new auto assertion, so two are held.
    m.assertions.lose(keep.autoAssertionID());
    QCOMPARE(keep.autoAssertionID(), 0u);
    QVERIFY(keep.autoActive());
    QCOMPARE(keep.mode(), KeepAwakeMode::Indefinite);
    QCOMPARE(keep.assertionID(), manual);
    keep.evaluate();
    QVERIFY(keep.autoAssertionID() != 0);
    QCOMPARE(m.assertions.held.size(), 2);
}

void TestKeepAwake::systemEventsEvaluateLater()
{
    Machine m;
    m.apps.apps = {app("com.a", QStringLiteral("Alpha"))};
    KeepAwakeManager keep(m.services());
    keep.setTriggerExternalDisplay(true);
    keep.setTriggerACPower(true);
    keep.setTriggerApps(true);
    // com.z is watched before it runs, so no reason applies yet.
    keep.toggleWatchedApp(QStringLiteral("com.z"));
    QCOMPARE(keep.triggerReason(), QString());

    QSignalSpy evaluations(&keep, &KeepAwakeManager::triggerReasonChanged);
    m.displays.setCount(2);
    // The fake's change is queued, so nothing is evaluated until the event loop runs; QTRY_COMPARE
    // spins the loop.
    QCOMPARE(evaluations.count(), 0); // nothing before the main loop runs
    QTRY_COMPARE(evaluations.count(), 1);
    QCOMPARE(keep.triggerReason(), "external display");

    m.power.setProvidingType(QStringLiteral("AC Power"));
    QTRY_COMPARE(keep.triggerReason(), "external display, power adapter");

    // A launch rebuilds the list and evaluates; a quit only evaluates.
    m.apps.launch(app("com.z", QStringLiteral("Zed")));
    QTRY_COMPARE(keep.triggerReason(), "external display, power adapter, Zed");
    // A launch rebuilds the list, so Zed appears in it.
    QCOMPARE(names(keep), (QStringList{"Alpha", "Zed"}));
    m.apps.quit(QStringLiteral("com.z"));
    QTRY_COMPARE(keep.triggerReason(), "external display, power adapter");
    // A quit only re-evaluates: Zed drops out of the reason but stays in the list until the next
    // rebuild.
    QCOMPARE(names(keep), (QStringList{"Alpha", "Zed"}));
    // Every reason change reuses one auto assertion.
    QCOMPARE(m.assertions.creations, 1);
}

void TestKeepAwake::appList()
{
    Machine m;
    m.apps.apps = {app("com.z", QStringLiteral("zeta")),
                   app("tavlo", QStringLiteral("Tavlo")),
                   app("com.bg", QStringLiteral("Daemon"), RunningApplication::Accessory),
                   app("com.nameless", std::nullopt),
                   {RunningApplication::Regular, std::nullopt, QStringLiteral("No Id")},
                   app("com.up", QStringLiteral("Beta")),
                   app("com.a", QStringLiteral("Alpha")),
                   app("com.z", QStringLiteral("zeta again")),
                   app("com.low", QStringLiteral("beta")),
                   app("com.e", QStringLiteral("Éclair"))};
    KeepAwakeManager keep(m.services());
    // Case-insensitive and accent-aware; equal names keep their running order.
    QCOMPARE(names(keep), (QStringList{"Alpha", "Beta", "beta", "Éclair", "zeta"}));
    // An id that is not running can still be watched and stays watched across a refresh; toggling
    // it again removes it.
    keep.toggleWatchedApp(QStringLiteral("com.gone"));
    keep.refreshAvailableApps();
    QVERIFY(keep.watchedApps().contains("com.gone"));
    keep.toggleWatchedApp(QStringLiteral("com.gone"));
    QVERIFY(keep.watchedApps().isEmpty());
}

void TestKeepAwake::scopeFromRawValue()
{
    for (Scope scope : KeepAwakeScope::allCases)
        QCOMPARE(KeepAwakeScope::fromRawValue(KeepAwakeScope::rawValue(scope)), std::optional(scope));
    // "lid" is the raw value of LidClosed, while the capitalised "System" and the empty string
    // parse to nothing.
    QCOMPARE(KeepAwakeScope::fromRawValue(QStringLiteral("lid")), std::optional(KeepAwakeScope::LidClosed));
    QCOMPARE(KeepAwakeScope::fromRawValue(QStringLiteral("System")), std::nullopt);
    QCOMPARE(KeepAwakeScope::fromRawValue(QString()), std::nullopt);
}

// Each row gives the requested scope, whether a lid exists, the refused types, the expected
// assertion log, whether start succeeds and the scope that ends up held.
void TestKeepAwake::scopes_data()
{
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<bool>("hasLid");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<Scope>("held");

    const QString display = QString::fromLatin1(AssertionType::display);
    const QString name = QStringLiteral("Tavlo Keep Awake");
    const QString systemName = name + u' ' + systemType;
    const QString lidName = name + u' ' + lidType;
    // A screen-scope assertion uses the plain keep-awake name; system and lid parts add a space
    // and their type to it.
    QTest::newRow("screen") << KeepAwakeScope::Screen << true << QStringList() << QStringList{"create " + name}
                            << true << KeepAwakeScope::Screen;
    QTest::newRow("system") << KeepAwakeScope::System << true << QStringList()
                            << QStringList{"create " + systemName} << true << KeepAwakeScope::System;
    // LidClosed takes two parts, always the system part first and the lid part second.
    QTest::newRow("lid closed") << KeepAwakeScope::LidClosed << true << QStringList()
                                << QStringList{"create " + systemName, "create " + lidName} << true
                                << KeepAwakeScope::LidClosed;
    QTest::newRow("lid closed without a lid") << KeepAwakeScope::LidClosed << false << QStringList()
                                              << QStringList{"create " + systemName} << true << KeepAwakeScope::System;
    // A refused lid falls back to the system part already held.
    QTest::newRow("lid refused") << KeepAwakeScope::LidClosed << true << QStringList{lidType}
                                 << QStringList{"create " + systemName, "refuse " + lidName} << true
                                 << KeepAwakeScope::System;
    QTest::newRow("system refused") << KeepAwakeScope::System << true << QStringList{systemType}
                                    << QStringList{"refuse " + systemName, "create " + name} << true
                                    << KeepAwakeScope::Screen;
    // When the system part is refused, the lid is never tried and a plain screen assertion is made
    // instead.
    QTest::newRow("lid closed, system refused") << KeepAwakeScope::LidClosed << true << QStringList{systemType}
                                                << QStringList{"refuse " + systemName, "create " + name} << true
                                                << KeepAwakeScope::Screen;
    // With both the system and display types refused, start fails and nothing is held.
    QTest::newRow("everything refused") << KeepAwakeScope::System << true << QStringList{systemType, display}
                                        << QStringList{"refuse " + systemName, "refuse " + name} << false
                                        << KeepAwakeScope::System;
}

void TestKeepAwake::scopes()
{
    QFETCH(Scope, scope);
    QFETCH(bool, hasLid);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, log);
    QFETCH(bool, holds);
    QFETCH(Scope, held);

    Machine m;
    m.assertions.lid = hasLid;
    m.assertions.refuseTypes = refused;
    KeepAwakeManager keep(m.services());
    // start returns whether any part could be held.
    QCOMPARE(keep.start(scope, KeepAwakeMode::OneHour), holds);
    QCOMPARE(m.assertions.log, log);
    QCOMPARE(keep.mode(), holds ? KeepAwakeMode::OneHour : KeepAwakeMode::Off);
    QCOMPARE(keep.heldScope(), held);
    QCOMPARE(keep.scope(), hasLid ? scope : KeepAwakeScope::System);
    // Every part held carries the full period's timeout: 3600 s for OneHour.
    for (const SimAssertions::Assertion &a : std::as_const(m.assertions.held))
        QCOMPARE(a.properties.value("TimeoutSeconds"), QVariant(3600));

    // Given back in the reverse order: never a lid without the system.
    keep.stop();
    QVERIFY(m.assertions.held.isEmpty());
    QStringList releases;
    // The expected releases are the creates in reverse order, so a lid part is always released
    // before its system part.
    for (const QString &line : log) {
        if (line.startsWith("create "))
            releases.prepend(QString(line).replace("create ", "release "));
    }
    QCOMPARE(m.assertions.log.mid(log.size()), releases);
}

void TestKeepAwake::lostPartsFallBack()
{
    Machine m;
    m.assertions.lid = true;
    KeepAwakeManager keep(m.services());
    keep.start(KeepAwakeScope::LidClosed, KeepAwakeMode::TwoHours);
    const auto end = keep.expiresAt();

    // The lid's part refused later: the system stays awake, to the same end.
    m.assertions.lose(m.assertions.find(AssertionType::lid)->id);
    QCOMPARE(keep.heldScope(), KeepAwakeScope::System);
    QCOMPARE(keep.mode(), KeepAwakeMode::TwoHours);
    QCOMPARE(keep.expiresAt(), end);
    QVERIFY(!DeskFormat::fallbackNote(keep.scope(), keep.heldScope(), keep.lowBattery()).isEmpty());

    // The system's refused: the screen instead.
    m.assertions.lose(m.assertions.find(AssertionType::system)->id);
    QCOMPARE(keep.heldScope(), KeepAwakeScope::Screen);
    QCOMPARE(keep.mode(), KeepAwakeMode::TwoHours);
    QCOMPARE(m.assertions.log.mid(2), (QStringList{"lose Tavlo Keep Awake " + lidType,
                                                   "lose Tavlo Keep Awake " + systemType, "create Tavlo Keep Awake"}));

    // And the screen's too: nothing is left.
    m.assertions.lose(m.assertions.find(AssertionType::display)->id);
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QVERIFY(!keep.expiresAt());
    QCOMPARE(m.clock.activeTimers(), 0);

    // The system's part lost while the lid's holds: the lid's goes with it.
    keep.start(KeepAwakeScope::LidClosed, KeepAwakeMode::Indefinite);
    const qsizetype before = m.assertions.log.size();
    // Losing the system part while the lid part still holds makes the manager release the lid part
    // itself before it falls back to the screen.
    m.assertions.lose(m.assertions.find(AssertionType::system)->id);
    QCOMPARE(m.assertions.log.mid(before),
             (QStringList{"lose Tavlo Keep Awake " + systemType, "release Tavlo Keep Awake " + lidType,
                          "create Tavlo Keep Awake"}));
    QCOMPARE(keep.heldScope(), KeepAwakeScope::Screen);
}

void TestKeepAwake::newScopeKeepsTheEnd()
{
    Machine m;
    KeepAwakeManager keep(m.services());
    keep.start(KeepAwakeScope::Screen, KeepAwakeMode::OneHour);
    const auto end = keep.expiresAt();
    m.clock.advance(20min);
    QSignalSpy held(&keep, &KeepAwakeManager::heldScopeChanged);
    // Twenty minutes into an hour, the system part is created with the 40 minutes that remain
    // (3600 − 1200 = 2400 s). The end time and the single timer stay as they were.
    keep.setScope(KeepAwakeScope::System);
    QCOMPARE(held.count(), 1);
    QCOMPARE(m.assertions.log, (QStringList{"create Tavlo Keep Awake", "release Tavlo Keep Awake",
                                            "create Tavlo Keep Awake " + systemType}));
    QCOMPARE(m.assertions.find(AssertionType::system)->properties.value("TimeoutSeconds"), QVariant(2400));
    QCOMPARE(keep.expiresAt(), end);
    QCOMPARE(keep.mode(), KeepAwakeMode::OneHour);
    QCOMPARE(m.clock.activeTimers(), 1);
    // The remaining 40 minutes end the period as usual.
    m.clock.advance(40min);
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QVERIFY(m.assertions.held.isEmpty());

    // While off, a scope is only remembered for the next period.
    keep.setScope(KeepAwakeScope::Screen);
    QCOMPARE(m.assertions.creations, 2);
    keep.set(KeepAwakeMode::ThirtyMinutes);
    QCOMPARE(m.assertions.log.last(), "create Tavlo Keep Awake");
}

void TestKeepAwake::whileAProcessRuns()
{
    Machine m;
    m.processes.running = {{4242, QStringLiteral("make")}};
    KeepAwakeManager keep(m.services());
    keep.set(KeepAwakeMode::ThirtyMinutes);

    // No such process: the period goes on untouched.
    QVERIFY(!keep.startWhile(KeepAwakeScope::System, 999));
    QCOMPARE(keep.mode(), KeepAwakeMode::ThirtyMinutes);
    QCOMPARE(m.assertions.creations, 1);

    // Watching a process turns the mode Indefinite with no expiry or timer, and records the pid
    // and name.
    QVERIFY(keep.startWhile(KeepAwakeScope::System, 4242));
    QCOMPARE(keep.mode(), KeepAwakeMode::Indefinite);
    QVERIFY(!keep.expiresAt());
    QCOMPARE(m.clock.activeTimers(), 0);
    QCOMPARE(keep.watchedPid(), 4242);
    QCOMPARE(keep.watchedProcess(), "make");
    QCOMPARE(keep.heldScope(), KeepAwakeScope::System);
    // An invalid QDateTime stands for no expiry, so the status names the process and the held
    // scope instead of an end time.
    QCOMPARE(DeskFormat::activeStatus(QDateTime(), m.clock.now(), keep.watchedPid(), keep.watchedProcess(),
                                      keep.heldScope()),
             QStringLiteral("Active — while make (4242) runs · System"));
    m.clock.advance(5h);
    QCOMPARE(keep.mode(), KeepAwakeMode::Indefinite);

    // Ending the watched process switches off at once and clears the pid.
    m.processes.end(4242);
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QCOMPARE(keep.watchedPid(), 0);
    QVERIFY(m.assertions.held.isEmpty());
    QVERIFY(m.notices.sent.isEmpty()); // only a closed lid is told
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the spent watch goes later
    QCOMPARE(m.processes.watches(), 0);

    // A period chosen meanwhile ends the watch; the process ending later changes nothing.
    m.processes.running = {{5, QStringLiteral("cp")}};
    // A watch started on pid 5 is ended by the manual set: the watch count is already 0 here,
    // without delivering deferred deletes, and the later end of pid 5 leaves the one-hour period
    // alone.
    QVERIFY(keep.startWhile(KeepAwakeScope::Screen, 5));
    keep.set(KeepAwakeMode::OneHour);
    QCOMPARE(keep.watchedPid(), 0);
    QCOMPARE(m.processes.watches(), 0);
    m.processes.end(5);
    QCOMPARE(keep.mode(), KeepAwakeMode::OneHour);
}

// how picks what ends the period (time, process or battery); ends says whether it ends, and notice
// is the single expected "title | body" notice or empty.
void TestKeepAwake::lidLetsGoWithANotice_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("notice");

    const QString after = QStringLiteral(" Closing the lid now puts the computer to sleep.");
    const QString off = QStringLiteral("Keep Awake is off | ");
    // A time-up end is announced only when the lid scope was held; the same end under System sends
    // nothing.
    QTest::newRow("time up, lid closed") << "time" << KeepAwakeScope::LidClosed << 80 << false << true
                                         << off + "The time you chose is up." + after;
    QTest::newRow("time up, system") << "time" << KeepAwakeScope::System << 80 << false << true << "";
    QTest::newRow("process ended, lid closed") << "process" << KeepAwakeScope::LidClosed << 80 << false << true
                                               << off + "The program it waited for has ended." + after;
    // The threshold is below 20%: 19% on battery lets the lid go, 20% does not, and 5% on the
    // adapter does not.
    QTest::newRow("19% on battery, lid closed") << "battery" << KeepAwakeScope::LidClosed << 19 << false << true
                                                << off + "The battery is below 20%." + after;
    QTest::newRow("20% on battery, lid closed") << "battery" << KeepAwakeScope::LidClosed << 20 << false << false
                                                << "";
    QTest::newRow("5% on the adapter, lid closed") << "battery" << KeepAwakeScope::LidClosed << 5 << true << false
                                                   << "";
    // With the system scope the battery is never consulted, so 19% changes nothing.
    QTest::newRow("19% on battery, system") << "battery" << KeepAwakeScope::System << 19 << false << false << "";
}

void TestKeepAwake::lidLetsGoWithANotice()
{
    QFETCH(QString, how);
    QFETCH(Scope, scope);
    QFETCH(int, percent);
    QFETCH(bool, plugged);
    QFETCH(bool, ends);
    QFETCH(QString, notice);

    Machine m;
    m.assertions.lid = true;
    // Both ways of starting begin at 80% on battery, well above the threshold.
    m.battery(80, false);
    m.processes.running = {{7, QStringLiteral("job")}};
    KeepAwakeManager keep(m.services());
    QSignalSpy read(&keep, &KeepAwakeManager::lowBatteryChanged);
    QVERIFY(how == "process" ? keep.startWhile(scope, 7) : keep.start(scope, KeepAwakeMode::OneHour));
    const bool lidClosed = scope == KeepAwakeScope::LidClosed;
    // With the lid scope the battery is read as soon as the period starts, which emits
    // lowBatteryChanged.
    if (lidClosed)
        QVERIFY(read.wait()); // read at once
    const auto mode = keep.mode();

    if (how == "time") {
        // 61 minutes passes the one-hour end.
        m.clock.advance(61min);
    } else if (how == "process") {
        m.processes.end(7);
    } else {
        // The new battery state is read only for the lid scope; otherwise the test spins the loop
        // and checks that no read happened.
        m.battery(percent, plugged);
        if (lidClosed) {
            QVERIFY(read.wait());
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(m.power.reads(), 0); // the battery matters only with the lid closed
        }
    }
    // A period that does not end keeps the mode it started with: OneHour, or Indefinite for a
    // process watch.
    QCOMPARE(keep.mode(), ends ? KeepAwakeMode::Off : mode);
    QCOMPARE(m.assertions.held.isEmpty(), ends);
    QCOMPARE(m.notices.sent, notice.isEmpty() ? QStringList() : QStringList{notice});
    if (ends)
        QCOMPARE(m.clock.activeTimers(), 0); // no more battery reads either
}

void TestKeepAwake::autoScopes()
{
    Machine m;
    m.power.setProvidingType(QStringLiteral("AC Power"));
    KeepAwakeManager keep(m.services());
    // Setting the auto scope alone creates nothing while no trigger applies.
    keep.setAutoScope(KeepAwakeScope::System);
    QCOMPARE(m.assertions.creations, 0); // nothing applies yet
    keep.setTriggerACPower(true);
    keep.evaluate();
    // The auto assertion uses the auto name plus the type for a system scope, and the status line
    // shows the reason and the scope.
    QCOMPARE(m.assertions.log, QStringList{"create Tavlo Auto Awake " + systemType});
    QCOMPARE(keep.autoHeldScope(), KeepAwakeScope::System);
    QCOMPARE(DeskFormat::autoStatus(keep.triggerReason(), keep.autoHeldScope()),
             QStringLiteral("Auto — power adapter · System"));

    // A new scope takes hold at once; evaluating again keeps it.
    keep.setAutoScope(KeepAwakeScope::Screen);
    keep.evaluate();
    // The release and plain-name create occur once; the second evaluate adds nothing.
    QCOMPARE(m.assertions.log, (QStringList{"create Tavlo Auto Awake " + systemType,
                                            "release Tavlo Auto Awake " + systemType, "create Tavlo Auto Awake"}));
    // The manual side keeps its own scope.
    QCOMPARE(keep.scope(), KeepAwakeScope::Screen);
    keep.setScope(KeepAwakeScope::System);
    QCOMPARE(keep.autoHeldScope(), KeepAwakeScope::Screen);
}

void TestKeepAwake::autoLidOnLowBattery()
{
    Machine m;
    m.assertions.lid = true;
    m.battery(50, false);
    m.displays.count = 2;
    KeepAwakeManager keep(m.services());
    QSignalSpy read(&keep, &KeepAwakeManager::lowBatteryChanged);
    keep.setAutoScope(KeepAwakeScope::LidClosed);
    keep.setTriggerExternalDisplay(true);
    // With two displays and the display trigger, the auto side holds the lid scope and starts
    // reading the battery.
    keep.evaluate();
    QCOMPARE(keep.autoHeldScope(), KeepAwakeScope::LidClosed);
    QVERIFY(read.wait());

    // The minute's read finds the battery low, without a power-source change.
    m.power.setDescriptions(QList<std::optional<QVariantMap>>{QVariantMap{
        {"Current Capacity", 19}, {"Max Capacity", 100}, {"Power Source State", "Battery Power"}}});
    // Sixty seconds brings the next battery read.
    m.clock.advance(60s);
    QVERIFY(read.wait());
    QVERIFY(keep.lowBattery());
    // At 19% on battery the lid part is dropped but the system part stays and the auto side
    // remains active, with one notice naming the percentage.
    QCOMPARE(keep.autoHeldScope(), KeepAwakeScope::System);
    QVERIFY(!m.assertions.find(AssertionType::lid));
    QVERIFY(keep.autoActive());
    QCOMPARE(m.notices.sent, QStringList{"Auto Keep Awake lets the lid go | The battery is at 19%. Closing the lid "
                                         "now puts the computer to sleep."});

    // Plugged in, the lid is held again.
    m.battery(19, true);
    QVERIFY(read.wait());
    QCOMPARE(keep.autoHeldScope(), KeepAwakeScope::LidClosed);
    QVERIFY(m.assertions.find(AssertionType::lid));

    // Nothing applies: nothing held, the battery no longer read.
    keep.setTriggerExternalDisplay(false);
    // With no trigger left, the auto assertions go and the battery polling timer stops with them.
    keep.evaluate();
    QVERIFY(m.assertions.held.isEmpty());
    QCOMPARE(m.clock.activeTimers(), 0);
}

// What the settings and the bus call: each change evaluates by itself.
void TestKeepAwake::operationsEvaluateAtOnce_data()
{
    // operation names the calls to make; reason is what they must yield with no explicit evaluate.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("display trigger on") << "display on" << "external display";
    QTest::newRow("power trigger on") << "power on" << "power adapter";
    QTest::newRow("apps trigger on, Beta watched") << "apps on, watch" << "Beta";
    // Watching is a set, not a counter: one unwatch after two watches leaves Beta unwatched.
    QTest::newRow("watched twice, unwatched once") << "apps on, watch twice, unwatch" << "";
    // The display flag is restored as false, so two displays give no display reason.
    QTest::newRow("restored") << "restore" << "power adapter, Beta";
}

void TestKeepAwake::operationsEvaluateAtOnce()
{
    QFETCH(QString, operation);
    QFETCH(QString, reason);
    Machine m;
    m.displays.count = 2;
    m.power.setProvidingType(QStringLiteral("AC Power"));
    m.apps.apps = {app("com.b", QStringLiteral("Beta"))};
    KeepAwakeManager keep(m.services());
    QSignalSpy published(&keep, &KeepAwakeManager::triggerReasonChanged);
    const QString beta = QStringLiteral("com.b");
    if (operation == "display on") {
        // setTrigger evaluates by itself, since no evaluate call follows.
        keep.setTrigger(KeepAwakeManager::ExternalDisplay, true);
    } else if (operation == "power on") {
        keep.setTrigger(KeepAwakeManager::ACPower, true);
    } else if (operation.startsWith("apps on")) {
        keep.setTrigger(KeepAwakeManager::Apps, true);
        keep.setWatched(beta, true);
        if (operation.contains("twice")) {
            keep.setWatched(beta, true);
            keep.setWatched(beta, false);
        }
    } else {
        // Arguments are the display, adapter and apps flags followed by the watched ids.
        keep.restoreAuto(false, true, true, {beta});
        QCOMPARE(published.count(), 1); // one evaluation for the whole
    }
    QCOMPARE(keep.triggerReason(), reason);
    QCOMPARE(keep.autoActive(), !reason.isEmpty());
    QCOMPARE(m.assertions.held.size(), reason.isEmpty() ? 0 : 1);
}

// The tests need an event loop but no widgets or windows.
QTEST_GUILESS_MAIN(TestKeepAwake)
#include "tst_keepawake.moc"
