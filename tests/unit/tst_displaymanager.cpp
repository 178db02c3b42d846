#include "displays/displaymanager.h"
#include "platform/sim/simmachine.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

SimDisplays::Display panel(uint32_t id, float level = 0.5f)
{
    SimDisplays::Display d;
    d.number = id;
    d.name = QStringLiteral("Panel %1").arg(id);
    d.builtin = true;
    d.backlight = true;
    d.level = level;
    return d;
}

SimDisplays::Display ddcMonitor(uint32_t id, uint16_t current = 50, uint16_t max = 100)
{
    SimDisplays::Display d;
    d.number = id;
    d.name = QStringLiteral("Monitor %1").arg(id);
    d.monitor = std::make_shared<SimMonitor>();
    d.monitor->setLuminance(current, max);
    return d;
}

SimDisplays::Display plainMonitor(uint32_t id)
{
    SimDisplays::Display d;
    d.number = id;
    d.name = QStringLiteral("Plain %1").arg(id);
    return d;
}

// The luminance values a monitor received, one per exchange: each exchange
// writes its packet twice.
QList<uint16_t> sent(const SimMonitor &monitor)
{
    QList<uint16_t> values;
    const QList<uint16_t> all = monitor.luminanceSets();
    for (qsizetype i = 0; i < all.size(); i += 2)
        values.append(all[i]);
    return values;
}

} // namespace

class TestDisplayManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_retired.clear(); }
    void backendsAndLevels();
    void missingEntryPointsNarrowTheChoice();
    void ddcValuesAreRounded_data();
    void ddcValuesAreRounded();
    void dragDuringSlowWriteSendsOnlyTheLast();
    void vanishingMonitorDoesNotStopTheQueue();
    void syncFollowsTheLeader();
    void blackoutAndRestore();
    void oneLiveTimerPerOpening();
    void clampsAndIgnoresUnknownIds();

private:
    std::unique_ptr<SimMachine> m;
    // A test that starts afresh halfway keeps the first machine until its
    // managers are gone: their DDC threads still talk to it.
    std::vector<std::unique_ptr<SimMachine>> m_retired;
    QList<int> m_sleeps;
    void noSleep() { m->displays.api.sleep = [](std::chrono::milliseconds) {}; }
    DisplayBrightness row(DisplayManager &dm, uint32_t id)
    {
        for (const auto &r : dm.displays())
            if (r.id == id)
                return r;
        return {};
    }
};

void TestDisplayManager::init()
{
    if (m)
        m_retired.push_back(std::move(m));
    m = std::make_unique<SimMachine>();
    noSleep();
}

void TestDisplayManager::backendsAndLevels()
{
    SimDisplays::Display builtinNoBacklight = plainMonitor(4);
    builtinNoBacklight.builtin = true;
    builtinNoBacklight.monitor = std::make_shared<SimMonitor>(); // never DDC when built in
    SimDisplays::Display silent = ddcMonitor(5);
    silent.monitor->setFault(SimMonitor::Fault::NoReply);
    SimDisplays::Display unnumbered = plainMonitor(9);
    unnumbered.number.reset();
    SimDisplays::Display unreadable = panel(6);
    unreadable.getStatus = 3;
    m->displays.displays = {panel(1, 0.3f), ddcMonitor(2, 120, 100), plainMonitor(3), builtinNoBacklight,
                            silent, unnumbered, unreadable, ddcMonitor(8, 30, 0)};

    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    QVERIFY(dm.displays().isEmpty()); // no hardware read until the first refresh
    QSignalSpy published(&dm, &DisplayManager::displaysChanged);
    dm.refresh();
    QCOMPARE(published.count(), 1);

    const QList<DisplayBrightness> rows = dm.displays();
    QCOMPARE(rows.size(), 7);
    const struct {
        uint32_t id;
        BrightnessBackend::Backend backend;
        double brightness;
    } expected[] = {
        {1, BrightnessBackend::System, double(0.3f)},
        {2, BrightnessBackend::DDC, 1.0},              // 120 of 100
        {3, BrightnessBackend::Software, 0.8},
        {4, BrightnessBackend::Software, 0.8},
        {5, BrightnessBackend::DDC, 0.8},              // service, but the read fails
        {6, BrightnessBackend::System, double(0.8f)}, // unreadable backlight
        {8, BrightnessBackend::DDC, 0.8},              // a maximum of 0
    };
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(rows[i].id, expected[i].id);
        QCOMPARE(rows[i].backend, expected[i].backend);
        QCOMPARE(rows[i].brightness, expected[i].brightness);
    }
    QCOMPARE(rows[0].name, QStringLiteral("Panel 1"));
    QVERIFY(rows[0].isBuiltin && !rows[1].isBuiltin);

    // Services are made once per display and cached.
    const int made = m->displays.avCreateCalls;
    dm.refresh();
    QCOMPARE(m->displays.avCreateCalls, made);

    m->displays.displays.clear();
    dm.refresh();
    QVERIFY(dm.displays().isEmpty());
    dm.setSyncEnabled(true); // nothing to sync, nothing breaks
}

void TestDisplayManager::missingEntryPointsNarrowTheChoice()
{
    m->displays.displays = {panel(1, 0.3f), ddcMonitor(2)};
    m->displays.api.canChange = nullptr;
    m->displays.api.avCreate = nullptr;
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    QCOMPARE(dm.displays()[0].backend, BrightnessBackend::Software);
    QCOMPARE(dm.displays()[1].backend, BrightnessBackend::Software);

    // A system display without a setter changes in the model only.
    init();
    m->displays.displays = {panel(1, 0.3f)};
    m->displays.api.setBrightness = nullptr;
    DisplayManager dm2(m->displayServices(), m->screens(), m->clock());
    dm2.refresh();
    dm2.setBrightness(0.9, 1);
    QCOMPARE(dm2.displays()[0].brightness, 0.9);
    QCOMPARE(m->displays.find(1)->level, 0.3f);
}

void TestDisplayManager::ddcValuesAreRounded_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("sent");
    QTest::newRow("0.504") << 0.504 << 50;
    QTest::newRow("0.505 (just below in single precision)") << 0.505 << 50;
    QTest::newRow("0.506") << 0.506 << 51;
    QTest::newRow("0.995") << 0.995 << 100;
    QTest::newRow("0.005") << 0.005 << 0;
    QTest::newRow("above 1") << 1.7 << 100;
    QTest::newRow("below 0") << -0.3 << 0;
}

void TestDisplayManager::ddcValuesAreRounded()
{
    QFETCH(double, level);
    QFETCH(int, sent);
    m->displays.displays = {ddcMonitor(2)};
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    dm.setBrightness(level, 2);
    dm.waitForDDC();
    QCOMPARE(::sent(*m->displays.find(2)->monitor), QList<uint16_t>{uint16_t(sent)});
    QCOMPARE(dm.displays()[0].brightness, std::clamp(level, 0.0, 1.0));
}

void TestDisplayManager::dragDuringSlowWriteSendsOnlyTheLast()
{
    m->displays.displays = {ddcMonitor(2)};
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    SimMonitor &monitor = *m->displays.find(2)->monitor;
    monitor.setDelay(40ms); // each transfer takes a while

    dm.setBrightness(0.10, 2);
    // Wait until the drain has taken the first level and is writing it.
    QTRY_COMPARE(dm.pendingDDCCount(), 0);
    for (int i = 1; i <= 20; ++i)
        dm.setBrightness(0.10 + i * 0.02, 2);
    QCOMPARE(dm.pendingDDCCount(), 1);
    dm.waitForDDC();
    QCOMPARE(::sent(monitor), (QList<uint16_t>{10, 50}));
    QCOMPARE(monitor.luminance(), uint16_t(50));
}

void TestDisplayManager::vanishingMonitorDoesNotStopTheQueue()
{
    m->displays.displays = {ddcMonitor(2), ddcMonitor(3)};
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    m->displays.find(2)->monitor->setFault(SimMonitor::Fault::Gone);
    dm.setBrightness(0.3, 2);
    dm.setBrightness(0.7, 3);
    dm.waitForDDC();
    QCOMPARE(::sent(*m->displays.find(3)->monitor), QList<uint16_t>{70});
    QCOMPARE(dm.displays()[0].brightness, 0.3); // the model keeps the new level
    // And later levels still go out.
    dm.setBrightness(0.4, 3);
    dm.waitForDDC();
    QCOMPARE(m->displays.find(3)->monitor->luminance(), uint16_t(40));
}

void TestDisplayManager::syncFollowsTheLeader()
{
    // The built-in panel leads even when it is not first.
    m->displays.displays = {plainMonitor(3), panel(1, 0.6f), ddcMonitor(2, 61, 100)};
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    QCOMPARE(row(dm, 3).brightness, 0.8);

    QSignalSpy syncSpy(&dm, &DisplayManager::syncEnabledChanged);
    dm.setSyncEnabled(true);
    QCOMPARE(syncSpy.count(), 1);
    // Forced: even the monitor within 0.02 of the leader is set.
    QCOMPARE(row(dm, 3).brightness, double(0.6f));
    QCOMPARE(row(dm, 2).brightness, double(0.6f));
    QCOMPARE(m->displays.find(3)->transferMax, 0.6f);
    dm.waitForDDC();
    QCOMPARE(::sent(*m->displays.find(2)->monitor), QList<uint16_t>{60});
    dm.setSyncEnabled(true);
    QCOMPARE(syncSpy.count(), 1); // no-op

    // The leader moves on its own by less than the dead band: nothing follows.
    dm.startLiveUpdates();
    m->displays.find(1)->level = 0.615f;
    m->manualClock.advance(500ms);
    QCOMPARE(row(dm, 1).brightness, double(0.615f));
    QCOMPARE(row(dm, 3).brightness, double(0.6f));
    // By more: everyone follows within one tick.
    m->displays.find(1)->level = 0.2f;
    m->manualClock.advance(500ms);
    QCOMPARE(row(dm, 3).brightness, double(0.2f));
    QCOMPARE(row(dm, 2).brightness, double(0.2f));

    // A slider with sync on moves every display, each through its backend.
    dm.setBrightness(0.45, 3);
    QCOMPARE(row(dm, 1).brightness, 0.45);
    QCOMPARE(m->displays.find(1)->level, 0.45f);
    QCOMPARE(m->displays.find(3)->transferMax, 0.45f);

    // Off changes no brightness.
    dm.setSyncEnabled(false);
    QCOMPARE(row(dm, 2).brightness, 0.45);

    // Without a built-in display the first one leads.
    init();
    m->displays.displays = {plainMonitor(3), ddcMonitor(2, 10, 100)};
    DisplayManager dm2(m->displayServices(), m->screens(), m->clock());
    dm2.refresh();
    dm2.setSyncEnabled(true);
    QCOMPARE(row(dm2, 2).brightness, 0.8);
}

void TestDisplayManager::blackoutAndRestore()
{
    m->displays.displays = {panel(1, 0.7f), plainMonitor(3), ddcMonitor(2, 40, 100)};
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    dm.toggleBlackout();
    QVERIFY(dm.blackout());
    QCOMPARE(row(dm, 1).brightness, double(0.7f)); // the built-in stays
    QCOMPARE(row(dm, 3).brightness, 0.0);
    QCOMPARE(row(dm, 2).brightness, 0.0);
    QCOMPARE(m->displays.find(3)->transferMax, 0.0f);

    // A display that arrives during the blackout comes back at 0.8.
    m->displays.displays.append(plainMonitor(5));
    dm.waitForDDC();
    dm.refresh();
    dm.toggleBlackout();
    QVERIFY(!dm.blackout());
    QCOMPARE(row(dm, 3).brightness, 0.8);  // refresh had reset the software display
    QCOMPARE(row(dm, 2).brightness, 0.4);  // saved before the blackout, though refresh read 0 since
    QCOMPARE(row(dm, 5).brightness, 0.8);

    // Without refresh in between, the saved levels come back.
    dm.setBrightness(0.33, 3);
    dm.toggleBlackout();
    dm.toggleBlackout();
    QCOMPARE(row(dm, 3).brightness, 0.33);

    // With sync on, the next live tick undoes a blackout.
    dm.setSyncEnabled(true);
    dm.startLiveUpdates();
    dm.toggleBlackout();
    QCOMPARE(row(dm, 3).brightness, 0.0);
    m->manualClock.advance(500ms);
    QCOMPARE(row(dm, 3).brightness, row(dm, 1).brightness);

    // No secondary displays: the flag still flips.
    init();
    m->displays.displays = {panel(1)};
    DisplayManager dm2(m->displayServices(), m->screens(), m->clock());
    dm2.refresh();
    QSignalSpy spy(&dm2, &DisplayManager::blackoutChanged);
    dm2.toggleBlackout();
    QCOMPARE(spy.count(), 1);
    QVERIFY(dm2.blackout());
}

void TestDisplayManager::oneLiveTimerPerOpening()
{
    m->displays.displays = {panel(1, 0.5f), plainMonitor(3)};
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    dm.startLiveUpdates();
    dm.startLiveUpdates();
    QCOMPARE(m->manualClock.activeTimers(), 1);

    QSignalSpy published(&dm, &DisplayManager::displaysChanged);
    m->manualClock.advance(499ms);
    QCOMPARE(published.count(), 0);
    m->manualClock.advance(1ms);
    QCOMPARE(published.count(), 1); // published even without a change
    m->displays.find(1)->level = 0.25f;
    m->manualClock.advance(500ms);
    QCOMPARE(row(dm, 1).brightness, double(0.25f));
    // A failed read keeps the last level.
    m->displays.find(1)->getStatus = 1;
    m->manualClock.advance(500ms);
    QCOMPARE(row(dm, 1).brightness, double(0.25f));

    dm.stopLiveUpdates();
    QCOMPARE(m->manualClock.activeTimers(), 0);
    const int before = published.count();
    m->manualClock.advance(10s);
    QCOMPARE(published.count(), before);
    dm.startLiveUpdates();
    QCOMPARE(m->manualClock.activeTimers(), 1);
}

void TestDisplayManager::clampsAndIgnoresUnknownIds()
{
    m->displays.displays = {panel(1, 0.5f)};
    DisplayManager dm(m->displayServices(), m->screens(), m->clock());
    dm.refresh();
    dm.setBrightness(1.5, 1);
    QCOMPARE(row(dm, 1).brightness, 1.0);
    QCOMPARE(m->displays.find(1)->level, 1.0f);
    dm.setBrightness(-0.2, 1);
    QCOMPARE(row(dm, 1).brightness, 0.0);
    QSignalSpy published(&dm, &DisplayManager::displaysChanged);
    dm.setBrightness(0.5, 42);
    QCOMPARE(published.count(), 0);
}

QTEST_GUILESS_MAIN(TestDisplayManager)
#include "tst_displaymanager.moc"
