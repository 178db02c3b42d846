/*
 * Tests battery reading and its manager against simulated power sources: a list of power-source
 * descriptions, a registry property map and an optional system health percentage.
 * BatteryReader::read merges these into a BatterySnapshot, with table-driven rows fixing which
 * source wins, how values are capped, and how malformed values are ignored. Separate tests check
 * the int and bool coercions and how the description list is merged. BatteryManager runs reads
 * asynchronously, collapses refreshes that arrive during a read, and finishes a read even if the
 * manager is destroyed first.
 */
#include "platform/sim/simpower.h"
#include "power/batterymanager.h"
#include "power/batteryreader.h"

#include <QSignalSpy>
#include <QTest>

using Descriptions = QList<std::optional<QVariantMap>>;

class TestBattery : public QObject
{
    Q_OBJECT
private slots:
    void noBatteryRunsNoHealthRead();
    void readings_data();
    void readings();
    void coercions_data();
    void coercions();
    void lastSourceDecidesPluggedIn();
    void refreshesWhileReadingAreDropped();
    void destroyedDuringRead();
};

namespace {

// A power source that reports its health read, to see it is not asked.
class CountingSources : public SimPowerSources
{
public:
    // Counts each health read before forwarding it, so a test can prove the reader never asked.
    std::optional<int> systemHealthPercent() override
    {
        ++healthReads;
        return SimPowerSources::systemHealthPercent();
    }
    std::atomic<int> healthReads = 0;
};

} // namespace

void TestBattery::noBatteryRunsNoHealthRead()
{
    CountingSources sources;
    // A single source with only a power-source state and no capacities counts as no battery. The
    // snapshot stays default and the health read is never made, even though 90 is available.
    sources.setDescriptions(Descriptions{QVariantMap{{QStringLiteral("Power Source State"), QStringLiteral("AC Power")}}});
    sources.setHealthPercent(90);
    const BatterySnapshot s = BatteryReader::read(sources);
    QCOMPARE(s, BatterySnapshot());
    QCOMPARE(sources.healthReads.load(), 0);
}

void TestBattery::readings_data()
{
    QTest::addColumn<std::optional<Descriptions>>("descriptions");
    QTest::addColumn<QVariantMap>("registry");
    QTest::addColumn<std::optional<int>>("health");
    QTest::addColumn<BatterySnapshot>("expected");

    // Builds a one-entry description list with just the two capacity keys.
    const auto ps = [](QVariant current, QVariant max) {
        return Descriptions{QVariantMap{{QStringLiteral("Current Capacity"), current}, {QStringLiteral("Max Capacity"), max}}};
    };
    // Starts from a present battery and applies the row's changes; rows that pass an empty edit
    // expect nothing beyond presence.
    const auto snap = [](auto edit) {
        BatterySnapshot s;
        s.isPresent = true;
        edit(s);
        return s;
    };

    QTest::newRow("power-source percent") << std::optional(ps(55, 100)) << QVariantMap() << std::optional<int>()
                                          << snap([](auto &s) { s.chargePercent = 55; });
    // 1006 / 1000 rounds to 101 and is kept; power-source percentages are not capped at 100.
    QTest::newRow("power-source percent is not capped")
        << std::optional(ps(1006, 1000)) << QVariantMap() << std::optional<int>()
        << snap([](auto &s) { s.chargePercent = 101; });
    // 4000 / 5000 gives 80 from the registry when no description list is given.
    QTest::newRow("registry percent") << std::optional<Descriptions>()
                                      << QVariantMap{{"CurrentCapacity", 4000}, {"MaxCapacity", 5000}} << std::optional<int>()
                                      << snap([](auto &s) { s.chargePercent = 80; });
    // 5030 / 5000 would give 101 but registry percentages are capped to 100. An empty list falls
    // through to the registry just like an absent one.
    QTest::newRow("registry percent is capped")
        << std::optional(Descriptions{}) << QVariantMap{{"CurrentCapacity", 5030}, {"MaxCapacity", 5000}}
        << std::optional<int>() << snap([](auto &s) { s.chargePercent = 100; });
    // A zero maximum yields no percent rather than a division by zero.
    QTest::newRow("registry with zero maximum") << std::optional<Descriptions>()
                                                << QVariantMap{{"CurrentCapacity", 10}, {"MaxCapacity", 0}}
                                                << std::optional<int>() << snap([](auto &) {});
    // The list's 30 / 60 = 50 wins over the registry's 80.
    QTest::newRow("power source beats registry")
        << std::optional(ps(30, 60)) << QVariantMap{{"CurrentCapacity", 4000}, {"MaxCapacity", 5000}}
        << std::optional<int>() << snap([](auto &s) { s.chargePercent = 50; });
    // The system's 87 wins over the registry's 4000 / 5000 = 80.
    QTest::newRow("system health first")
        << std::optional<Descriptions>() << QVariantMap{{"DesignCapacity", 5000}, {"MaxCapacity", 4000}}
        << std::optional(87) << snap([](auto &s) { s.healthPercent = 87; });
    // The raw maximum key is preferred over MaxCapacity: 4500 / 5000 = 90, where MaxCapacity 100
    // would give 2.
    QTest::newRow("health from raw maximum")
        << std::optional<Descriptions>()
        << QVariantMap{{"DesignCapacity", 5000}, {"AppleRawMaxCapacity", 4500}, {"MaxCapacity", 100}}
        << std::optional<int>() << snap([](auto &s) { s.healthPercent = 90; });
    // 5200 / 5000 = 104 is capped at 100.
    QTest::newRow("health capped at 100")
        << std::optional<Descriptions>() << QVariantMap{{"DesignCapacity", 5000}, {"MaxCapacity", 5200}}
        << std::optional<int>() << snap([](auto &s) { s.healthPercent = 100; });
    QTest::newRow("health without design")
        << std::optional<Descriptions>() << QVariantMap{{"MaxCapacity", 5200}} << std::optional<int>()
        << snap([](auto &) {});
    // The rows agree with reading the value as tenths of a kelvin: 3031 gives 303.1 − 273.15 =
    // 29.95. Below −20 (2531 gives −20.05) or above 120 (3932 gives 120.05), the temperature is
    // dropped.
    QTest::newRow("temperature 3031") << std::optional<Descriptions>() << QVariantMap{{"Temperature", 3031}}
                                      << std::optional<int>() << snap([](auto &s) { s.temperatureCelsius = 29.95; });
    QTest::newRow("temperature 1000 dropped") << std::optional<Descriptions>() << QVariantMap{{"Temperature", 1000}}
                                              << std::optional<int>() << snap([](auto &) {});
    QTest::newRow("temperature below -20 dropped") << std::optional<Descriptions>() << QVariantMap{{"Temperature", 2531}}
                                             << std::optional<int>() << snap([](auto &) {});
    QTest::newRow("temperature above 120 dropped") << std::optional<Descriptions>() << QVariantMap{{"Temperature", 3932}}
                                             << std::optional<int>() << snap([](auto &) {});
    // Discharge current −1500 at 10000 gives 10 × 1.5 = 15 W, so the magnitude is used. Zero
    // current gives no power reading.
    QTest::newRow("power from negative current")
        << std::optional<Descriptions>() << QVariantMap{{"Voltage", 10000}, {"Amperage", -1500}} << std::optional<int>()
        << snap([](auto &s) { s.powerWatts = 15.0; });
    QTest::newRow("no power at zero current")
        << std::optional<Descriptions>() << QVariantMap{{"Voltage", 10000}, {"Amperage", 0}} << std::optional<int>()
        << snap([](auto &) {});
    // The registry's external connection makes it plugged in despite the list's battery state.
    // Charging stays false because the list answered it, even though the registry says it is
    // charging.
    QTest::newRow("plugged in from registry")
        << std::optional(Descriptions{QVariantMap{{"Current Capacity", 64}, {"Max Capacity", 100},
                                                  {"Is Charging", false}, {"Power Source State", "Battery Power"}}})
        << QVariantMap{{"ExternalConnected", true}, {"IsCharging", true}} << std::optional<int>()
        << snap([](auto &s) {
               s.chargePercent = 64;
               s.isPluggedIn = true;
           });
    // The list has no charging key, so the registry's 1 counts as charging. A cycle count of 212.7
    // truncates to 212.
    QTest::newRow("charging from registry when the list is silent")
        << std::optional(ps(64, 100)) << QVariantMap{{"IsCharging", 1}, {"CycleCount", 212.7}} << std::optional<int>()
        << snap([](auto &s) {
               s.chargePercent = 64;
               s.isCharging = true;
               s.cycleCount = 212;
           });
    // Each value has the wrong type or range: an empty entry, text capacity and charging, a list
    // temperature, a voltage too large for int, a positive current, and a NaN design capacity. All
    // are ignored, so only presence remains.
    QTest::newRow("junk everywhere")
        << std::optional(Descriptions{std::nullopt, QVariantMap{{"Current Capacity", "55"}, {"Max Capacity", 100},
                                                                 {"Is Charging", "yes"}}})
        << QVariantMap{{"CycleCount", "lots"}, {"Temperature", QVariantList{}}, {"Voltage", 1e30}, {"Amperage", 5},
                       {"DesignCapacity", std::nan("")}, {"MaxCapacity", 4000}}
        << std::optional<int>() << snap([](auto &) {});
}

void TestBattery::readings()
{
    QFETCH(std::optional<Descriptions>, descriptions);
    QFETCH(QVariantMap, registry);
    QFETCH(std::optional<int>, health);
    QFETCH(BatterySnapshot, expected);

    SimPowerSources sources;
    sources.setDescriptions(descriptions);
    sources.setBatteryProperties(registry);
    sources.setHealthPercent(health);
    const BatterySnapshot s = BatteryReader::read(sources);
    // Fields are compared one by one so a failure names the field. Temperature is compared with a
    // tolerance because it is computed in floating point.
    QCOMPARE(s.isPresent, expected.isPresent);
    QCOMPARE(s.chargePercent, expected.chargePercent);
    QCOMPARE(s.healthPercent, expected.healthPercent);
    QCOMPARE(s.cycleCount, expected.cycleCount);
    QCOMPARE(s.powerWatts, expected.powerWatts);
    QCOMPARE(s.isCharging, expected.isCharging);
    QCOMPARE(s.isPluggedIn, expected.isPluggedIn);
    QCOMPARE(s.temperatureCelsius.has_value(), expected.temperatureCelsius.has_value());
    if (expected.temperatureCelsius)
        QVERIFY(qAbs(*s.temperatureCelsius - *expected.temperatureCelsius) < 1e-9);
}

void TestBattery::coercions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<int>>("asInt");
    QTest::addColumn<bool>("asBool");

    QTest::newRow("int") << QVariant(42) << std::optional(42) << true;
    // Fractions truncate toward zero (−3.9 gives −3). Text, absent values, NaN and values too
    // large for int give no int, but a nonzero NaN or 1e12 is still true as a bool.
    QTest::newRow("fraction truncates") << QVariant(-3.9) << std::optional(-3) << true;
    QTest::newRow("zero") << QVariant(0.0) << std::optional(0) << false;
    QTest::newRow("bool") << QVariant(true) << std::optional(1) << true;
    QTest::newRow("text") << QVariant(QStringLiteral("1")) << std::optional<int>() << false;
    QTest::newRow("absent") << QVariant() << std::optional<int>() << false;
    QTest::newRow("too large") << QVariant(1e12) << std::optional<int>() << true;
    QTest::newRow("nan") << QVariant(std::nan("")) << std::optional<int>() << true;
    QTest::newRow("unsigned 64") << QVariant(quint64(7)) << std::optional(7) << true;
}

void TestBattery::coercions()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<int>, asInt);
    QFETCH(bool, asBool);
    QCOMPARE(BatteryReader::toInt(value), asInt);
    QCOMPARE(BatteryReader::toBool(value), asBool);
}

void TestBattery::lastSourceDecidesPluggedIn()
{
    SimPowerSources sources;
    sources.setDescriptions(Descriptions{
        QVariantMap{{"Current Capacity", 50}, {"Max Capacity", 100}, {"Power Source State", "AC Power"}},
        QVariantMap{{"Is Charging", true}},
        QVariantMap{{"Current Capacity", 20}, {"Max Capacity", 100}, {"Power Source State", "Battery Power"}}});
    // Descriptions are merged in order: later capacities override earlier ones (20 from the third
    // source). A key a later source lacks, such as Is Charging, keeps the earlier value.
    const auto info = BatteryReader::powerSourceInfo(sources);
    QCOMPARE(info.percent, std::optional(20));
    QCOMPARE(info.isCharging, std::optional(true)); // kept from the second source
    QVERIFY(info.isPluggedIn);                       // the last source: charging, so plugged in

    sources.setDescriptions(Descriptions{QVariantMap{{"Current Capacity", true}, {"Max Capacity", 100}}});
    // A Boolean in a capacity field is rejected rather than read as 1.
    QVERIFY(!BatteryReader::powerSourceInfo(sources).percent); // a Boolean is no capacity
}

void TestBattery::refreshesWhileReadingAreDropped()
{
    SimPowerSources sources;
    sources.addDemoBattery();
    BatteryManager battery(sources);
    QSignalSpy published(&battery, &BatteryManager::snapshotChanged);
    // Three refreshes before the first read finishes start only one read; the extras are dropped,
    // not queued.
    battery.refresh();
    battery.refresh();
    battery.refresh();
    QVERIFY(battery.isRefreshing());
    QVERIFY(published.wait());
    QCoreApplication::processEvents();
    // Extra wait so a late second publish would be counted before the check.
    QTest::qWait(50);
    QCOMPARE(published.count(), 1);
    QCOMPARE(sources.reads(), 1);
    QVERIFY(!battery.isRefreshing());
    // The demo battery reads 87 % and charging.
    QCOMPARE(battery.snapshot().chargePercent, std::optional(87));
    QVERIFY(battery.snapshot().isCharging);

    battery.refresh(); // idle again: a new read
    QVERIFY(published.wait());
    QCOMPARE(sources.reads(), 2);
}

void TestBattery::destroyedDuringRead()
{
    SimPowerSources sources;
    sources.addDemoBattery();
    auto battery = std::make_unique<BatteryManager>(sources);
    battery->refresh();
    // Destroying the manager mid-read still lets the read run once; its result is dropped, since
    // no manager is left to publish it.
    battery.reset(); // the read finishes, its result finds nobody
    QCoreApplication::processEvents();
    QCOMPARE(sources.reads(), 1);
}

QTEST_GUILESS_MAIN(TestBattery)
#include "tst_battery.moc"
