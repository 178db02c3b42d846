#include "platform/sim/manualclock.h"
#include "platform/sim/simpower.h"
#include "power/keepawakemanager.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using KeepAwakeMode::Mode;

namespace {

struct Machine
{
    SimAssertions assertions;
    SimPowerSources power;
    SimActiveDisplays displays;
    SimRunningApps apps;
    ManualClock clock;

    KeepAwakeManager::Services services() { return {assertions, power, displays, apps, clock}; }
};

RunningApplication app(const char *id, std::optional<QString> name, int policy = RunningApplication::Regular)
{
    return {policy, QString::fromUtf8(id), std::move(name)};
}

QStringList names(const KeepAwakeManager &m)
{
    QStringList list;
    for (const WatchableApp &a : m.availableApps())
        list.append(a.name);
    return list;
}

} // namespace

class TestKeepAwake : public QObject
{
    Q_OBJECT
private slots:
    // Names sort as the user's language does; the tests speak English.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void modeFromRawValue();
    void offWhileOffPublishesAgain();
    void switchingReleasesBeforeCreating();
    void timedAndIndefiniteProperties();
    void expiryEndsThePeriodInOrder();
    void anOldTimerNeverEndsANewPeriod();
    void refusedAssertionReturnsToOff();
    void lostAssertionReturnsToOff();
    void destructionReleasesBoth();

    void reasons_data();
    void reasons();
    void oneAssertionWhileActive();
    void refusedAutoAssertionIsRetried();
    void lostAutoAssertionIsRetried();
    void systemEventsEvaluateLater();
    void appList();
    void operationsEvaluateAtOnce_data();
    void operationsEvaluateAtOnce();
};

void TestKeepAwake::modeFromRawValue()
{
    QCOMPARE(KeepAwakeMode::fromRawValue(QStringLiteral("oneHour")), std::optional(KeepAwakeMode::OneHour));
    QCOMPARE(KeepAwakeMode::fromRawValue(QStringLiteral("OneHour")), std::nullopt);
    QCOMPARE(KeepAwakeMode::fromRawValue(QStringLiteral("1h")), std::nullopt);
    for (Mode mode : KeepAwakeMode::allCases)
        QCOMPARE(KeepAwakeMode::fromRawValue(KeepAwakeMode::rawValue(mode)), std::optional(mode));
}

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
    keep.set(KeepAwakeMode::OneHour);
    QCOMPARE(keep.expiresAt(), m.clock.now().addSecs(3600));
    QCOMPARE(m.assertions.held.size(), 1);
    QCOMPARE(m.assertions.creations, 3);
}

void TestKeepAwake::timedAndIndefiniteProperties()
{
    Machine m;
    KeepAwakeManager keep(m.services());
    keep.set(KeepAwakeMode::TwoHours);
    const QVariantMap timed = m.assertions.held.last().properties;
    QCOMPARE(timed.value("AssertType"), QVariant("PreventUserIdleDisplaySleep"));
    QCOMPARE(timed.value("AssertName"), QVariant("Tavlo Keep Awake"));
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
    connect(&keep, &KeepAwakeManager::expiresAtChanged, this, [&] {
        order << QStringLiteral("expiresAt held=%1").arg(m.assertions.held.size());
    });
    connect(&keep, &KeepAwakeManager::modeChanged, this, [&] { order << QStringLiteral("mode"); });
    m.clock.advance(29min);
    QCOMPARE(keep.mode(), KeepAwakeMode::ThirtyMinutes);
    m.clock.advance(61s); // within the leeway
    QCOMPARE(order, (QStringList{"expiresAt held=0", "mode"}));
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QVERIFY(!keep.expiresAt());
    QCOMPARE(keep.assertionID(), 0u);
    QCoreApplication::processEvents(); // the spent timer is deleted later
    QCOMPARE(m.clock.activeTimers(), 0);
}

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
    m.assertions.refuseWith = 5;
    KeepAwakeManager keep(m.services());
    QList<Mode> seen;
    connect(&keep, &KeepAwakeManager::modeChanged, this, [&] { seen << keep.mode(); });
    keep.set(KeepAwakeMode::OneHour);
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
    m.power.setProvidingType(QStringLiteral("AC Power"));
    KeepAwakeManager keep(m.services());
    keep.setTriggerACPower(true);
    keep.evaluate();
    const uint32_t automatic = keep.autoAssertionID();
    keep.set(KeepAwakeMode::ThirtyMinutes);
    QStringList order;
    connect(&keep, &KeepAwakeManager::expiresAtChanged, this, [&] { order << QStringLiteral("expiresAt"); });
    connect(&keep, &KeepAwakeManager::modeChanged, this, [&] { order << QStringLiteral("mode"); });
    m.assertions.lose(keep.assertionID());
    QCOMPARE(order, (QStringList{"expiresAt", "mode"}));
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QCOMPARE(keep.assertionID(), 0u);
    QVERIFY(!keep.expiresAt());
    QVERIFY(!keep.hasExpiryTimer());
    QCOMPARE(m.clock.activeTimers(), 0);
    // The automatic side is not touched, and the lost one is never released.
    QCOMPARE(keep.autoAssertionID(), automatic);
    m.clock.advance(31min);
    QCOMPARE(m.assertions.log, (QStringList{"create Tavlo Auto Awake", "create Tavlo Keep Awake", "lose Tavlo Keep Awake"}));
}

void TestKeepAwake::destructionReleasesBoth()
{
    Machine m;
    m.power.setProvidingType(QStringLiteral("AC Power"));
    {
        KeepAwakeManager keep(m.services());
        keep.set(KeepAwakeMode::TwoHours);
        keep.setTriggerACPower(true);
        keep.evaluate();
        QCOMPARE(m.assertions.held.size(), 2);
    }
    QVERIFY(m.assertions.held.isEmpty());
    QCOMPARE(m.assertions.log.mid(2), (QStringList{"release Tavlo Keep Awake", "release Tavlo Auto Awake"}));
    QCOMPARE(m.clock.activeTimers(), 0);
    // A change after the manager is gone reaches nobody.
    m.displays.setCount(2);
    QCoreApplication::processEvents();
}

void TestKeepAwake::reasons_data()
{
    QTest::addColumn<int>("displays");
    QTest::addColumn<QString>("providing");
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<bool>("triggersOn");
    QTest::addColumn<QString>("reason");

    QTest::newRow("built-in alone") << 1 << "Battery Power" << QStringList() << true << "";
    QTest::newRow("two displays") << 2 << "Battery Power" << QStringList() << true << "external display";
    QTest::newRow("lid closed, one external") << 1 << "Battery Power" << QStringList() << true << "";
    QTest::newRow("adapter") << 1 << "AC Power" << QStringList() << true << "power adapter";
    QTest::newRow("no providing type") << 1 << "" << QStringList() << true << "";
    QTest::newRow("first watched app in running order")
        << 1 << "Battery Power" << QStringList{"com.b", "com.a"} << true << "Alpha";
    QTest::newRow("watched app without a name") << 1 << "Battery Power" << QStringList{"com.n"} << true << "app";
    QTest::newRow("all three in order")
        << 3 << "AC Power" << QStringList{"com.b"} << true << "external display, power adapter, Beta";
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
    QCOMPARE(published.count(), 1);
    QCOMPARE(keep.triggerReason(), reason);
    QCOMPARE(keep.autoActive(), !reason.isEmpty());
    QCOMPARE(m.assertions.held.size(), reason.isEmpty() ? 0 : 1);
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
    QVERIFY(keep.autoActive());
    QCOMPARE(keep.autoAssertionID(), 0u);
    m.assertions.refuseWith = 0;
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
    keep.toggleWatchedApp(QStringLiteral("com.z"));
    QCOMPARE(keep.triggerReason(), QString());

    QSignalSpy evaluations(&keep, &KeepAwakeManager::triggerReasonChanged);
    m.displays.setCount(2);
    QCOMPARE(evaluations.count(), 0); // nothing before the main loop runs
    QTRY_COMPARE(evaluations.count(), 1);
    QCOMPARE(keep.triggerReason(), "external display");

    m.power.setProvidingType(QStringLiteral("AC Power"));
    QTRY_COMPARE(keep.triggerReason(), "external display, power adapter");

    // A launch rebuilds the list and evaluates; a quit only evaluates.
    m.apps.launch(app("com.z", QStringLiteral("Zed")));
    QTRY_COMPARE(keep.triggerReason(), "external display, power adapter, Zed");
    QCOMPARE(names(keep), (QStringList{"Alpha", "Zed"}));
    m.apps.quit(QStringLiteral("com.z"));
    QTRY_COMPARE(keep.triggerReason(), "external display, power adapter");
    QCOMPARE(names(keep), (QStringList{"Alpha", "Zed"}));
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
    keep.toggleWatchedApp(QStringLiteral("com.gone"));
    keep.refreshAvailableApps();
    QVERIFY(keep.watchedApps().contains("com.gone"));
    keep.toggleWatchedApp(QStringLiteral("com.gone"));
    QVERIFY(keep.watchedApps().isEmpty());
}

// What the settings and the bus call: each change evaluates by itself.
void TestKeepAwake::operationsEvaluateAtOnce_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("display trigger on") << "display on" << "external display";
    QTest::newRow("power trigger on") << "power on" << "power adapter";
    QTest::newRow("apps trigger on, Beta watched") << "apps on, watch" << "Beta";
    QTest::newRow("watched twice, unwatched once") << "apps on, watch twice, unwatch" << "";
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
        keep.restoreAuto(false, true, true, {beta});
        QCOMPARE(published.count(), 1); // one evaluation for the whole
    }
    QCOMPARE(keep.triggerReason(), reason);
    QCOMPARE(keep.autoActive(), !reason.isEmpty());
    QCOMPARE(m.assertions.held.size(), reason.isEmpty() ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestKeepAwake)
#include "tst_keepawake.moc"
