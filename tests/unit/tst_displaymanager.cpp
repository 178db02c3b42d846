#include "displays/displaymanager.h"
#include "platform/sim/simmachine.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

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

// The luminance values a monitor received, one per exchange.
QList<uint16_t> sent(const SimMonitor &monitor)
{
    return monitor.luminanceSets();
}

// What a monitor received after the first `before` sets.
QList<uint16_t> sentSince(const SimMonitor &monitor, qsizetype before)
{
    return monitor.luminanceSets().mid(before);
}

// One simulated machine and a manager over it. The machine is declared
// first so that it outlives the manager and the manager's DDC thread.
struct Rig
{
    explicit Rig(const QList<SimDisplays::Display> &displays)
    {
        machine.displays.displays = displays;
        machine.displays.api.sleep = [](std::chrono::milliseconds) {};
    }
    DisplayManager &dm()
    {
        if (!manager)
            manager = std::make_unique<DisplayManager>(machine.displayServices(), machine.screens(), machine.clock());
        return *manager;
    }
    SimMonitor &monitor(uint32_t id) { return *machine.displays.find(id)->monitor; }
    SimDisplays::Display &display(uint32_t id) { return *machine.displays.find(id); }
    DisplayBrightness row(uint32_t id)
    {
        for (const auto &r : dm().displays())
            if (r.id == id)
                return r;
        return {};
    }
    // Holds every DDC read until release(), and notes the threads reads ran on.
    void gateReads()
    {
        auto read = machine.displays.api.avRead;
        machine.displays.api.avRead = [this, read](AVService &svc, uint32_t chip, uint32_t address, uint8_t *buf,
                                                   uint32_t len) {
            readThreads.append(QThread::currentThread());
            // Bounded, so that a read made on the test's own thread fails the
            // test instead of hanging it.
            if (gate.tryAcquire(1, 10000))
                gate.release();
            return read(svc, chip, address, buf, len);
        };
    }
    void release() { gate.release(); }

    SimMachine machine;
    std::unique_ptr<DisplayManager> manager;
    QSemaphore gate;
    QList<QThread *> readThreads;
};

} // namespace

Q_DECLARE_METATYPE(SimDisplays::Display)

class TestDisplayManager : public QObject
{
    Q_OBJECT
private slots:
    void backendsAndLevels();
    void ddcReadsRunOnTheQueue();
    void silentMonitorIsLoggedWhenAsked();
    void readMeanwhileKeepsTheLastLevel();
    void levelSetDuringAReadWins();
    void missingEntryPointsNarrowTheChoice();
    void ddcValuesAreRounded_data();
    void ddcValuesAreRounded();
    void dragDuringSlowWriteSendsOnlyTheLast();
    void vanishingMonitorDoesNotStopTheQueue();
    void destroyedDuringAWrite();
    void softwareRampIsLinearFromZero_data();
    void softwareRampIsLinearFromZero();
    void chosenLevelOutlivesTheLiveTick();
    void syncFollowsTheLeader();
    void syncWaitsForTheRead();
    void blackoutSparesTheLeader_data();
    void blackoutSparesTheLeader();
    void blackoutAndRestore();
    void levelSetOutlivesTheListing_data();
    void levelSetOutlivesTheListing();
    void failedRampIsNotShown();
    void oneLiveTimerPerOpening();
    void clampsAndIgnoresUnknownIds();
    void linkNoteSaysWhy_data();
    void linkNoteSaysWhy();
    void eachSetIsWrittenOnce();
    void dragSendsTenASecondEndingWithTheLast();
    void setNotTakenIsSentAgainAfterARead();
    void calibrationMapsTheSharedLevel_data();
    void calibrationMapsTheSharedLevel();
    void calibrationFollowsTheMonitor();
    void monitorBackAtAnotherLevelIsSetBackOnce_data();
    void monitorBackAtAnotherLevelIsSetBackOnce();
    void menuChangeWhileAwakeIsKept();
    void monitorPluggedInElsewhereIsSetBack();
};

void TestDisplayManager::linkNoteSaysWhy_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("note");
    QTest::newRow("opened") << false << int(LinkProblem::NoAccess) << QString();
    QTest::newRow("no reason known") << true << int(LinkProblem::Unknown) << QString();
    QTest::newRow("no module") << true << int(LinkProblem::NoDriver)
                               << "DDC/CI monitors need the i2c-dev module: sudo modprobe i2c-dev";
    QTest::newRow("no access") << true << int(LinkProblem::NoAccess)
                               << "No access to /dev/i2c-2 for DDC/CI: install Tavlo or join the i2c group";
}

void TestDisplayManager::linkNoteSaysWhy()
{
    QFETCH(bool, fails);
    QFETCH(int, problem);
    QFETCH(QString, note);
    SimDisplays::Display monitor = ddcMonitor(2);
    monitor.serviceFails = fails;
    monitor.linkProblem = LinkProblem(problem);
    // A built-in panel whose DDC link fails says nothing: it is never dimmed over DDC/CI.
    SimDisplays::Display builtin = panel(1);
    builtin.monitor = std::make_shared<SimMonitor>();
    builtin.serviceFails = true;
    builtin.linkProblem = LinkProblem::NoDriver;
    Rig rig({builtin, monitor, plainMonitor(3)});
    QSignalSpy changed(&rig.dm(), &DisplayManager::linkNoteChanged);
    rig.dm().refresh();
    QCOMPARE(rig.dm().linkNote(), note);
    QCOMPARE(changed.count(), note.isEmpty() ? 0 : 1);
    rig.dm().refresh(); // said once
    QCOMPARE(changed.count(), note.isEmpty() ? 0 : 1);
    rig.dm().waitForDDC();

    // Loaded or allowed later: the note goes at the next listing.
    rig.display(2).serviceFails = false;
    rig.dm().refresh();
    QCOMPARE(rig.dm().linkNote(), QString());
    QCOMPARE(rig.row(2).backend, BrightnessBackend::DDC);
    rig.dm().waitForDDC();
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
    Rig rig({panel(1, 0.3f), ddcMonitor(2, 120, 100), plainMonitor(3), builtinNoBacklight, silent, unnumbered,
             unreadable, ddcMonitor(8, 30, 0)});
    DisplayManager &dm = rig.dm();
    QVERIFY(dm.displays().isEmpty()); // no hardware read until the first refresh
    QSignalSpy published(&dm, &DisplayManager::displaysChanged);
    dm.refresh();
    QCOMPARE(published.count(), 1);
    // The DDC levels arrive once their reads end, in one more publication.
    dm.waitForDDC();
    QCOMPARE(published.count(), 2);
    QVERIFY(!dm.readsPending());

    const QList<DisplayBrightness> rows = dm.displays();
    QCOMPARE(rows.size(), 7);
    const struct {
        uint32_t id;
        BrightnessBackend::Backend backend;
        double brightness;
    } expected[] = {
        {1, BrightnessBackend::System, double(0.3f)},
        {2, BrightnessBackend::DDC, 1.0},              // 120 of 100
        {3, BrightnessBackend::Software, 1.0},         // never dimmed
        {4, BrightnessBackend::Software, 1.0},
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
    const int made = rig.machine.displays.avCreateCalls;
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.machine.displays.avCreateCalls, made);

    rig.machine.displays.displays.clear();
    dm.refresh();
    QVERIFY(dm.displays().isEmpty());
    dm.setSyncEnabled(true); // nothing to sync, nothing breaks
}

void TestDisplayManager::ddcReadsRunOnTheQueue()
{
    SimDisplays::Display silent = ddcMonitor(3);
    silent.monitor->setFault(SimMonitor::Fault::NoReply);
    Rig rig({panel(1), ddcMonitor(2, 40, 100), silent});
    rig.gateReads();
    DisplayManager &dm = rig.dm();
    dm.refresh(); // returns with every read still held
    QVERIFY(dm.readsPending());
    QCOMPARE(rig.row(2).backend, BrightnessBackend::DDC);
    QCOMPARE(rig.row(2).brightness, 0.8); // never read yet
    rig.release();
    dm.waitForDDC();
    QCOMPARE(rig.row(2).brightness, 0.4);
    QCOMPARE(rig.row(3).brightness, 0.8);
    QCOMPARE(rig.readThreads.size(), 6); // one good read, five failed attempts
    for (QThread *t : std::as_const(rig.readThreads))
        QVERIFY(t != QThread::currentThread());
}

namespace {
QStringList logged;
void keep(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    logged << QString::fromLatin1(context.category) + u' ' + message;
}
} // namespace

// A monitor that never answers is silent in the log until tavlo.ddc's info
// is asked for, and then named.
void TestDisplayManager::silentMonitorIsLoggedWhenAsked()
{
    SimDisplays::Display silent = ddcMonitor(3);
    silent.monitor->setFault(SimMonitor::Fault::NoReply);
    Rig rig({ddcMonitor(2), silent});
    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(keep);
    const auto restore = qScopeGuard([before] {
        qInstallMessageHandler(before);
        QLoggingCategory::setFilterRules(QString());
    });
    rig.dm().refresh();
    rig.dm().waitForDDC();
    QCOMPARE(logged.filter(QStringLiteral("tavlo.")), QStringList());
    QLoggingCategory::setFilterRules(QStringLiteral("tavlo.ddc.info=true"));
    rig.dm().refresh();
    rig.dm().waitForDDC();
    QCOMPARE(logged.filter(QStringLiteral("tavlo.ddc")).size(), 1);
    QVERIFY2(logged.filter(QStringLiteral("tavlo.ddc")).first().contains(QStringLiteral("display 3")),
             qPrintable(logged.join(u'\n')));
}

void TestDisplayManager::readMeanwhileKeepsTheLastLevel()
{
    Rig rig({ddcMonitor(2, 40, 100)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.row(2).brightness, 0.4);

    rig.gateReads();
    rig.monitor(2).setLuminance(70, 100);
    QSignalSpy published(&dm, &DisplayManager::displaysChanged);
    dm.refresh();
    QCOMPARE(rig.row(2).brightness, 0.4);
    rig.release();
    dm.waitForDDC();
    QCOMPARE(rig.row(2).brightness, 0.7);
    QCOMPARE(published.count(), 2);
}

void TestDisplayManager::levelSetDuringAReadWins()
{
    Rig rig({ddcMonitor(2, 40, 100)});
    rig.gateReads();
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.setBrightness(0.25, 2);
    rig.release();
    dm.waitForDDC();
    QCOMPARE(rig.row(2).brightness, 0.25);
    QCOMPARE(rig.monitor(2).luminance(), uint16_t(25));
}

void TestDisplayManager::missingEntryPointsNarrowTheChoice()
{
    {
        Rig rig({panel(1, 0.3f), ddcMonitor(2)});
        rig.machine.displays.api.canChange = nullptr;
        rig.machine.displays.api.avCreate = nullptr;
        rig.dm().refresh();
        QCOMPARE(rig.dm().displays()[0].backend, BrightnessBackend::Software);
        QCOMPARE(rig.dm().displays()[1].backend, BrightnessBackend::Software);
    }
    // A system display without a setter changes in the model only.
    Rig rig({panel(1, 0.3f)});
    rig.machine.displays.api.setBrightness = nullptr;
    rig.dm().refresh();
    rig.dm().setBrightness(0.9, 1);
    QCOMPARE(rig.dm().displays()[0].brightness, 0.9);
    QCOMPARE(rig.display(1).level, 0.3f);
}

void TestDisplayManager::ddcValuesAreRounded_data()
{
    QTest::addColumn<int>("max"); // what the monitor reports
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("sent");
    QTest::newRow("0.504") << 100 << 0.504 << 50;
    QTest::newRow("0.505 (just below in single precision)") << 100 << 0.505 << 50;
    QTest::newRow("0.506") << 100 << 0.506 << 51;
    QTest::newRow("0.995") << 100 << 0.995 << 100;
    QTest::newRow("0.005") << 100 << 0.005 << 0;
    QTest::newRow("above 1") << 100 << 1.7 << 100;
    QTest::newRow("below 0") << 100 << -0.3 << 0;
    // Another maximum: its own scale, rounded the same way.
    QTest::newRow("max 65535, half") << 65535 << 0.5 << 32768;
    QTest::newRow("max 65535, full") << 65535 << 1.0 << 65535;
    QTest::newRow("max 65535, 0.3") << 65535 << 0.3 << 19661;
    QTest::newRow("max 255, 0.5") << 255 << 0.5 << 128;
    QTest::newRow("max 50, 0.33") << 50 << 0.33 << 17;
    QTest::newRow("max 0: the 0 to 100 scale") << 0 << 0.5 << 50;
}

void TestDisplayManager::ddcValuesAreRounded()
{
    QFETCH(int, max);
    QFETCH(double, level);
    QFETCH(int, sent);
    Rig rig({ddcMonitor(2, uint16_t(max / 2), uint16_t(max))});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    dm.setBrightness(level, 2);
    dm.waitForDDC();
    QCOMPARE(::sent(rig.monitor(2)), QList<uint16_t>{uint16_t(sent)});
    QCOMPARE(dm.displays()[0].brightness, std::clamp(level, 0.0, 1.0));
    // Read back, the level is what was chosen (within one step of the scale).
    dm.refresh();
    dm.waitForDDC();
    if (max > 0)
        QVERIFY(std::abs(dm.displays()[0].brightness - std::clamp(level, 0.0, 1.0)) <= 0.5 / max + 1e-6);
}

void TestDisplayManager::dragDuringSlowWriteSendsOnlyTheLast()
{
    Rig rig({ddcMonitor(2)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    SimMonitor &monitor = rig.monitor(2);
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
    Rig rig({ddcMonitor(2), ddcMonitor(3)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    rig.monitor(2).setFault(SimMonitor::Fault::Gone);
    dm.setBrightness(0.3, 2);
    dm.setBrightness(0.7, 3);
    dm.waitForDDC();
    QCOMPARE(::sent(rig.monitor(3)), QList<uint16_t>{70});
    QCOMPARE(dm.displays()[0].brightness, 0.3); // the model keeps the new level
    // And later levels still go out.
    dm.setBrightness(0.4, 3);
    dm.waitForDDC();
    QCOMPARE(rig.monitor(3).luminance(), uint16_t(40));
}

void TestDisplayManager::destroyedDuringAWrite()
{
    // A manager that goes while a write runs drops what is still pending and
    // waits for the write in flight: nothing reaches the monitor afterwards.
    Rig rig({ddcMonitor(2)});
    rig.dm().refresh();
    rig.dm().waitForDDC();
    const qsizetype before = rig.monitor(2).writes().size();
    rig.monitor(2).setDelay(40ms);
    rig.dm().setBrightness(0.1, 2);
    QTRY_COMPARE(rig.dm().pendingDDCCount(), 0);
    rig.dm().setBrightness(0.9, 2);
    rig.dm().refresh(); // a read queued behind the write is skipped too
    rig.manager.reset();
    QCOMPARE(::sent(rig.monitor(2)), QList<uint16_t>{10});
    QCOMPARE(rig.monitor(2).writes().size(), before + 1);
}

void TestDisplayManager::softwareRampIsLinearFromZero_data()
{
    QTest::addColumn<double>("level");
    QTest::newRow("0") << 0.0;
    QTest::newRow("0.45") << 0.45;
    QTest::newRow("1") << 1.0;
}

void TestDisplayManager::softwareRampIsLinearFromZero()
{
    QFETCH(double, level);
    Rig rig({plainMonitor(3)});
    rig.dm().refresh();
    rig.dm().setBrightness(level, 3);
    const SimDisplays::Display &d = rig.display(3);
    QCOMPARE(d.transferCalls, 1);
    // Minimum 0 and gamma 1: a straight line from black to the level.
    QCOMPARE(d.transferMin, 0.0f);
    QCOMPARE(d.transferMax, float(level));
    QCOMPARE(d.transferGamma, 1.0f);
    QCOMPARE(d.transferAt(0.0f), 0.0f);
    QVERIFY(std::abs(d.transferAt(0.5f) - float(level) / 2) < 1e-6f);
}

void TestDisplayManager::chosenLevelOutlivesTheLiveTick()
{
    Rig rig({panel(1, 0.5f)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.startLiveUpdates();
    dm.setBrightness(0.7, 1);
    QCOMPARE(rig.display(1).level, 0.7f);
    // The panel holds 0.7f, which is below 0.7: shown as the 0.7 chosen.
    rig.machine.manualClock.advance(500ms);
    QVERIFY2(rig.row(1).brightness == 0.7, qPrintable(QString::number(rig.row(1).brightness, 'g', 17)));
    dm.refresh();
    QVERIFY(rig.row(1).brightness == 0.7);
    // Changed elsewhere: the hardware's level shows, and stays after it
    // comes back to what was written.
    rig.display(1).level = 0.3f;
    rig.machine.manualClock.advance(500ms);
    QCOMPARE(rig.row(1).brightness, double(0.3f));
    rig.display(1).level = 0.7f;
    rig.machine.manualClock.advance(500ms);
    QCOMPARE(rig.row(1).brightness, double(0.7f));
}

void TestDisplayManager::syncFollowsTheLeader()
{
    // The built-in panel leads even when it is not first.
    Rig rig({plainMonitor(3), panel(1, 0.6f), ddcMonitor(2, 61, 100)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.row(3).brightness, 1.0);

    QSignalSpy syncSpy(&dm, &DisplayManager::syncEnabledChanged);
    dm.setSyncEnabled(true);
    QCOMPARE(syncSpy.count(), 1);
    // Forced: even the monitor within 0.02 of the leader is set.
    QCOMPARE(rig.row(3).brightness, double(0.6f));
    QCOMPARE(rig.row(2).brightness, double(0.6f));
    QCOMPARE(rig.display(3).transferMax, 0.6f);
    dm.waitForDDC();
    QCOMPARE(::sent(rig.monitor(2)), QList<uint16_t>{60});
    dm.setSyncEnabled(true);
    QCOMPARE(syncSpy.count(), 1); // no-op

    // The leader moves on its own by less than the dead band: nothing follows.
    dm.startLiveUpdates();
    rig.display(1).level = 0.615f;
    rig.machine.manualClock.advance(500ms);
    QCOMPARE(rig.row(1).brightness, double(0.615f));
    QCOMPARE(rig.row(3).brightness, double(0.6f));
    // By more: everyone follows within one tick.
    rig.display(1).level = 0.2f;
    rig.machine.manualClock.advance(500ms);
    QCOMPARE(rig.row(3).brightness, double(0.2f));
    QCOMPARE(rig.row(2).brightness, double(0.2f));

    // A slider with sync on moves every display, each through its backend.
    dm.setBrightness(0.45, 3);
    QCOMPARE(rig.row(1).brightness, 0.45);
    QCOMPARE(rig.display(1).level, 0.45f);
    QCOMPARE(rig.display(3).transferMax, 0.45f);

    // Off changes no brightness.
    dm.setSyncEnabled(false);
    QCOMPARE(rig.row(2).brightness, 0.45);

    // Without a built-in display the first one leads.
    Rig second({plainMonitor(3), ddcMonitor(2, 10, 100)});
    second.dm().refresh();
    second.dm().waitForDDC();
    second.dm().setSyncEnabled(true);
    QCOMPARE(second.row(2).brightness, 1.0);
}

void TestDisplayManager::syncWaitsForTheRead()
{
    // With sync on, a monitor whose read is on its way is matched to the
    // leader only once its level is known, like one read in place.
    Rig rig({panel(1, 0.5f), ddcMonitor(2, 51, 100), ddcMonitor(3, 90, 100)});
    DisplayManager &dm = rig.dm();
    dm.setSyncEnabled(true);
    rig.gateReads();
    dm.refresh();
    QCOMPARE(rig.row(2).brightness, 0.8);
    rig.release();
    dm.waitForDDC();
    QCOMPARE(rig.row(2).brightness, 0.51); // within 0.02: left alone
    QCOMPARE(rig.row(3).brightness, 0.5);
    QCOMPARE(::sent(rig.monitor(2)), QList<uint16_t>{});
    QCOMPARE(::sent(rig.monitor(3)), QList<uint16_t>{50});
}

void TestDisplayManager::blackoutSparesTheLeader_data()
{
    QTest::addColumn<QList<SimDisplays::Display>>("displays");
    QTest::addColumn<int>("screens"); // how many screens the rows show; 0: one each
    QTest::addColumn<QList<double>>("during"); // each row's level during the blackout
    QTest::newRow("built-in panel leads")
        << QList<SimDisplays::Display>{plainMonitor(3), panel(1, 0.5f), ddcMonitor(2)} << 0
        << QList<double>{0.0, double(0.5f), 0.0};
    QTest::newRow("no built-in: the first row leads")
        << QList<SimDisplays::Display>{plainMonitor(3), ddcMonitor(2), plainMonitor(4)} << 0
        << QList<double>{1.0, 0.0, 0.0};
    QTest::newRow("one monitor alone") << QList<SimDisplays::Display>{plainMonitor(3)} << 0 << QList<double>{1.0};
    // One screen listed twice, as a software row and a connector's row: it
    // holds the whole desktop, whichever row leads.
    QTest::newRow("two rows of one screen") << QList<SimDisplays::Display>{plainMonitor(3), panel(1, 0.5f)} << 1
                                            << QList<double>{1.0, double(0.5f)};
    QTest::newRow("two rows of one screen, no built-in")
        << QList<SimDisplays::Display>{plainMonitor(3), ddcMonitor(2)} << 1 << QList<double>{1.0, 0.5};
}

void TestDisplayManager::blackoutSparesTheLeader()
{
    QFETCH(QList<SimDisplays::Display>, displays);
    QFETCH(int, screens);
    QFETCH(QList<double>, during);
    Rig rig(displays);
    if (screens > 0)
        rig.machine.displays.shownScreens = screens;
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    dm.toggleBlackout();
    dm.waitForDDC();
    QVERIFY(dm.blackout());
    for (qsizetype i = 0; i < during.size(); ++i)
        QCOMPARE(dm.displays()[i].brightness, during[i]);
    // The spared screens were not touched at all.
    for (qsizetype i = 0; i < during.size(); ++i) {
        if (during[i] == 0.0)
            continue;
        QCOMPARE(rig.display(*displays[i].number).transferCalls, 0);
        if (displays[i].monitor)
            QCOMPARE(::sent(*displays[i].monitor), QList<uint16_t>{});
    }
    QVERIFY(rig.machine.displays.setBrightnessCalls.isEmpty());
    // Lit again: what was spared stays as it was.
    dm.toggleBlackout();
    dm.waitForDDC();
    for (qsizetype i = 0; i < during.size(); ++i)
        if (during[i] != 0.0)
            QCOMPARE(rig.display(*displays[i].number).transferCalls, 0);
    QVERIFY(rig.machine.displays.setBrightnessCalls.isEmpty());
}

void TestDisplayManager::blackoutAndRestore()
{
    SimDisplays::Display silent = ddcMonitor(6);
    silent.monitor->setFault(SimMonitor::Fault::NoReply);
    Rig rig({panel(1, 0.7f), plainMonitor(3), ddcMonitor(2, 40, 100), silent});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    dm.toggleBlackout();
    QVERIFY(dm.blackout());
    QCOMPARE(rig.row(1).brightness, double(0.7f)); // the built-in stays
    QCOMPARE(rig.row(3).brightness, 0.0);
    QCOMPARE(rig.row(2).brightness, 0.0);
    QCOMPARE(rig.row(6).brightness, 0.0);
    QCOMPARE(rig.display(3).transferMax, 0.0f);

    // A listing meanwhile (the tab chosen again) shows them dark still, the
    // ramp and the monitor that never answers included.
    rig.machine.displays.displays.append(plainMonitor(5));
    dm.waitForDDC();
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.row(3).brightness, 0.0);
    QCOMPARE(rig.row(2).brightness, 0.0);
    QCOMPARE(rig.row(6).brightness, 0.0);
    // A display that arrives during the blackout comes back at 0.8.
    dm.toggleBlackout();
    QVERIFY(!dm.blackout());
    QCOMPARE(rig.row(3).brightness, 1.0);  // saved before the blackout: never dimmed
    QCOMPARE(rig.row(2).brightness, 0.4);  // saved before the blackout, though refresh read 0 since
    QCOMPARE(rig.row(6).brightness, 0.8);
    QCOMPARE(rig.row(5).brightness, 0.8);

    // Without refresh in between, the saved levels come back.
    dm.setBrightness(0.33, 3);
    dm.toggleBlackout();
    dm.toggleBlackout();
    QCOMPARE(rig.row(3).brightness, 0.33);

    // With sync on, a blackout holds through the live ticks and the leader's
    // slider: only the displays left lit follow.
    dm.setSyncEnabled(true);
    dm.startLiveUpdates();
    dm.toggleBlackout();
    dm.waitForDDC();
    QCOMPARE(rig.row(3).brightness, 0.0);
    rig.machine.manualClock.advance(500ms);
    dm.setBrightness(0.5, 1);
    rig.machine.manualClock.advance(500ms);
    dm.waitForDDC();
    for (uint32_t id : {3u, 2u, 6u, 5u})
        QCOMPARE(rig.row(id).brightness, 0.0);
    QCOMPARE(rig.display(3).transferMax, 0.0f);
    QCOMPARE(rig.monitor(2).luminance(), uint16_t(0));
    QCOMPARE(rig.monitor(6).luminance(), uint16_t(0));
    // Lit again, they come back, then follow the leader at the next tick.
    dm.toggleBlackout();
    QCOMPARE(rig.row(3).brightness, double(0.7f));
    rig.machine.manualClock.advance(500ms);
    for (uint32_t id : {3u, 2u, 6u, 5u})
        QCOMPARE(rig.row(id).brightness, 0.5);

    // A display darkened while there were two screens is lit again, even
    // though its rows now show one.
    Rig shrunk({panel(1), plainMonitor(3)});
    shrunk.dm().refresh();
    shrunk.dm().toggleBlackout();
    QCOMPARE(shrunk.display(3).transferMax, 0.0f);
    shrunk.machine.displays.shownScreens = 1;
    shrunk.dm().toggleBlackout();
    QCOMPARE(shrunk.display(3).transferMax, 1.0f);

    // No secondary displays: the flag still flips.
    Rig second({panel(1)});
    second.dm().refresh();
    QSignalSpy spy(&second.dm(), &DisplayManager::blackoutChanged);
    second.dm().toggleBlackout();
    QCOMPARE(spy.count(), 1);
    QVERIFY(second.dm().blackout());
}

void TestDisplayManager::levelSetOutlivesTheListing_data()
{
    QTest::addColumn<SimDisplays::Display>("display");
    QTest::addColumn<double>("unset"); // shown before Tavlo set a level
    SimDisplays::Display silent = ddcMonitor(3);
    silent.monitor->setFault(SimMonitor::Fault::NoReply);
    QTest::newRow("software ramp") << plainMonitor(3) << 1.0;
    QTest::newRow("DDC monitor that never answers") << silent << 0.8;
}

void TestDisplayManager::levelSetOutlivesTheListing()
{
    QFETCH(SimDisplays::Display, display);
    QFETCH(double, unset);
    Rig rig({panel(1), display});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.row(3).brightness, unset);
    QCOMPARE(rig.display(3).transferCalls, 0); // listing sets nothing
    dm.setBrightness(0.3, 3);
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.row(3).brightness, 0.3);
    // A slider nudged from there moves from there.
    dm.setBrightness(rig.row(3).brightness + 0.01, 3);
    dm.waitForDDC();
    if (display.monitor)
        QCOMPARE(::sent(rig.monitor(3)).last(), uint16_t(31));
    else
        QCOMPARE(rig.display(3).transferMax, 0.31f);
}

void TestDisplayManager::failedRampIsNotShown()
{
    // A ramp that could not be set leaves the screen, and so the row after
    // the next reading, where it was.
    Rig rig({plainMonitor(3)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.setBrightness(0.4, 3);
    rig.display(3).transferStatus = 1;
    dm.setBrightness(0.6, 3);
    QCOMPARE(rig.row(3).brightness, 0.6); // what the user chose, for now
    dm.startLiveUpdates();
    rig.machine.manualClock.advance(500ms);
    QCOMPARE(rig.row(3).brightness, 0.4);
    dm.refresh();
    QCOMPARE(rig.row(3).brightness, 0.4);
    // Ramps put back at the end: full level again.
    dm.restoreSoftwareBrightness();
    dm.refresh();
    QCOMPARE(rig.row(3).brightness, 1.0);
}

void TestDisplayManager::oneLiveTimerPerOpening()
{
    Rig rig({panel(1, 0.5f), plainMonitor(3)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.startLiveUpdates();
    dm.startLiveUpdates();
    QCOMPARE(rig.machine.manualClock.activeTimers(), 1);

    QSignalSpy published(&dm, &DisplayManager::displaysChanged);
    rig.machine.manualClock.advance(499ms);
    QCOMPARE(published.count(), 0);
    rig.machine.manualClock.advance(1ms);
    QCOMPARE(published.count(), 1); // published even without a change
    rig.display(1).level = 0.25f;
    rig.machine.manualClock.advance(500ms);
    QCOMPARE(rig.row(1).brightness, double(0.25f));
    // A failed read keeps the last level.
    rig.display(1).getStatus = 1;
    rig.machine.manualClock.advance(500ms);
    QCOMPARE(rig.row(1).brightness, double(0.25f));

    dm.stopLiveUpdates();
    QCOMPARE(rig.machine.manualClock.activeTimers(), 0);
    const int before = published.count();
    rig.machine.manualClock.advance(10s);
    QCOMPARE(published.count(), before);
    dm.startLiveUpdates();
    QCOMPARE(rig.machine.manualClock.activeTimers(), 1);
}

void TestDisplayManager::clampsAndIgnoresUnknownIds()
{
    Rig rig({panel(1, 0.5f)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.setBrightness(1.5, 1);
    QCOMPARE(rig.row(1).brightness, 1.0);
    QCOMPARE(rig.display(1).level, 1.0f);
    dm.setBrightness(-0.2, 1);
    QCOMPARE(rig.row(1).brightness, 0.0);
    QSignalSpy published(&dm, &DisplayManager::displaysChanged);
    dm.setBrightness(0.5, 42);
    QCOMPARE(published.count(), 0);
}

void TestDisplayManager::eachSetIsWrittenOnce()
{
    Rig rig({ddcMonitor(2)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    const qsizetype before = rig.monitor(2).writes().size();
    dm.setBrightness(0.3, 2);
    dm.waitForDDC();
    QCOMPARE(rig.monitor(2).writes().size(), before + 1);
    QCOMPARE(::sent(rig.monitor(2)), QList<uint16_t>{30});
}

void TestDisplayManager::dragSendsTenASecondEndingWithTheLast()
{
    // 50 levels in 300 ms, as a slider dragged across a monitor's row.
    Rig rig({ddcMonitor(2)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    // Each level the queue is given goes out before the next move: what
    // the monitor gets is what the pace let through.
    for (int i = 0; i < 50; ++i) {
        if (i > 0)
            rig.machine.manualClock.advance(6ms);
        dm.setBrightness(0.2 + i * 0.01, 2);
        dm.waitForDDC(false);
    }
    rig.machine.manualClock.advance(6ms);
    dm.waitForDDC(false);
    // The first at once, then the newest at each tenth of a second, the
    // last one included.
    QCOMPARE(::sent(rig.monitor(2)), (QList<uint16_t>{20, 36, 53, 69}));
    QCOMPARE(rig.monitor(2).luminance(), uint16_t(69));
}

void TestDisplayManager::setNotTakenIsSentAgainAfterARead()
{
    Rig rig({ddcMonitor(2, 50, 100)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    rig.monitor(2).dropSets(1);
    dm.setBrightness(0.3, 2);
    dm.waitForDDC();
    QCOMPARE(::sent(rig.monitor(2)), QList<uint16_t>{30});
    QCOMPARE(rig.monitor(2).luminance(), uint16_t(50)); // not taken
    // Nothing goes again until a read shows it was not taken.
    rig.machine.manualClock.advance(900ms);
    dm.waitForDDC();
    QCOMPARE(::sent(rig.monitor(2)), QList<uint16_t>{30});
    const qsizetype before = rig.monitor(2).writes().size();
    rig.machine.manualClock.advance(100ms);
    dm.waitForDDC();
    QCOMPARE(::sent(rig.monitor(2)), (QList<uint16_t>{30, 30}));
    QCOMPARE(rig.monitor(2).luminance(), uint16_t(30));
    // The read's request (a read writes it twice), then the set again.
    const QList<QByteArray> writes = rig.monitor(2).writes().mid(before);
    QCOMPARE(writes.size(), 3);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(uint8_t(writes[i].at(2)), uint8_t(0x01));
    QCOMPARE(uint8_t(writes[2].at(2)), uint8_t(0x03));
    // Taken now: the read after it finds it so, and that is all.
    rig.machine.manualClock.advance(5s);
    dm.waitForDDC();
    QCOMPARE(::sent(rig.monitor(2)).size(), 2);
}

Q_DECLARE_METATYPE(Calibration)

void TestDisplayManager::calibrationMapsTheSharedLevel_data()
{
    // A backlit panel (which leads), a DDC monitor on 0 to 100, one whose
    // maximum is 80, and a screen dimmed in software.
    QTest::addColumn<QList<Calibration>>("calibrations");
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("shared");
    QTest::addColumn<double>("panelLevel");
    QTest::addColumn<int>("monitorValue");
    QTest::addColumn<int>("max80Value");
    QTest::addColumn<float>("rampTop");

    const QList<Calibration> none{{}, {}, {}, {}};
    const QList<Calibration> set{{}, {20, 80}, {10, 60}, {30, 90}};
    const QList<Calibration> ledByCalibrated{{20, 80}, {20, 80}, {10, 60}, {0, 50}};
    for (const char *how : {"every display", "sync, the leader's slider", "sync, the brightness keys"}) {
        const QByteArray h(how);
        const QString way = QString::fromLatin1(how);
        QTest::newRow(h + ": uncalibrated, 60%") << none << way << 0.6 << 0.6 << 60 << 48 << 0.6f;
        QTest::newRow(h + ": calibrated, 0%") << set << way << 0.0 << 0.0 << 20 << 8 << 0.3f;
        QTest::newRow(h + ": calibrated, 50%") << set << way << 0.5 << 0.5 << 50 << 28 << 0.6f;
        QTest::newRow(h + ": calibrated, 100%") << set << way << 1.0 << 1.0 << 80 << 48 << 0.9f;
        QTest::newRow(h + ": a calibrated leader, 25%") << ledByCalibrated << way << 0.25 << 0.35 << 35 << 18 << 0.125f;
    }
}

void TestDisplayManager::calibrationMapsTheSharedLevel()
{
    QFETCH(QList<Calibration>, calibrations);
    QFETCH(QString, how);
    QFETCH(double, shared);
    QFETCH(double, panelLevel);
    QFETCH(int, monitorValue);
    QFETCH(int, max80Value);
    QFETCH(float, rampTop);
    Rig rig({panel(1, 0.9f), ddcMonitor(2, 50, 100), ddcMonitor(3, 40, 80), plainMonitor(4)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    const uint32_t ids[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        dm.setCalibration(ids[i], calibrations[i].low, calibrations[i].high);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rig.row(ids[i]).low, calibrations[i].low);
        QCOMPARE(rig.row(ids[i]).high, calibrations[i].high);
    }

    if (how == QStringLiteral("every display")) {
        dm.setSharedLevel(shared);
    } else {
        dm.setSyncEnabled(true);
        if (how == QStringLiteral("sync, the leader's slider")) {
            dm.setBrightness(panelLevel, 1);
        } else {
            // The desktop moves the panel's backlight; the others follow.
            rig.display(1).level = float(panelLevel);
            dm.refreshLive();
        }
    }
    dm.waitForDDC();
    // The backlight's level is single precision.
    QVERIFY2(std::abs(dm.sharedLevel() - shared) < 1e-6, qPrintable(QString::number(dm.sharedLevel())));
    QCOMPARE(rig.display(1).level, float(panelLevel));
    QCOMPARE(int(rig.monitor(2).luminance()), monitorValue);
    QCOMPARE(int(rig.monitor(3).luminance()), max80Value);
    QCOMPARE(rig.display(4).transferMax, rampTop);
}

void TestDisplayManager::calibrationFollowsTheMonitor()
{
    SimDisplays::Display dell = ddcMonitor(2);
    dell.identity = QStringLiteral("DEL-40F4-7XK2C43");
    SimDisplays::Display twin = ddcMonitor(3);
    twin.identity = QStringLiteral("DEL-40F4-9ZZ0000");
    Rig rig({dell, twin});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    QSignalSpy saved(&dm, &DisplayManager::calibrationsChanged);
    dm.setCalibration(2, 10, 50);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(dm.calibrations(), (QHash<QString, Calibration>{{QStringLiteral("DEL-40F4-7XK2C43"), {10, 50}}}));

    // Now on another port, under another number; its twin stays as it was.
    rig.display(2).number = 7;
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.row(7).low, 10);
    QCOMPARE(rig.row(7).high, 50);
    QCOMPARE(rig.row(3).low, 0);
    QCOMPARE(rig.row(3).high, 100);
    dm.setSharedLevel(1.0);
    dm.waitForDDC();
    QCOMPARE(rig.monitor(7).luminance(), uint16_t(50));
    QCOMPARE(rig.monitor(3).luminance(), uint16_t(100));

    // Out of range: kept within 0 to 100, the high end above the low one;
    // reset: the defaults, which are not listed.
    dm.setCalibration(7, 120, 40);
    QCOMPARE(rig.row(7).low, 99);
    QCOMPARE(rig.row(7).high, 100);
    dm.resetCalibration(7);
    QCOMPARE(rig.row(7).low, 0);
    QVERIFY(dm.calibrations().isEmpty());
}

void TestDisplayManager::monitorBackAtAnotherLevelIsSetBackOnce_data()
{
    QTest::addColumn<int>("cameBackAt");
    QTest::addColumn<bool>("answersLate"); // its first read after the wake-up fails
    QTest::addColumn<QList<uint16_t>>("sentAfter");
    QTest::newRow("resets to 100 after wake") << 100 << false << QList<uint16_t>{70};
    QTest::newRow("resets to 0 after wake") << 0 << false << QList<uint16_t>{70};
    QTest::newRow("as it was left") << 70 << false << QList<uint16_t>{};
    QTest::newRow("within a step") << 71 << false << QList<uint16_t>{};
    QTest::newRow("answers a while later") << 100 << true << QList<uint16_t>{70};
}

void TestDisplayManager::monitorBackAtAnotherLevelIsSetBackOnce()
{
    QFETCH(int, cameBackAt);
    QFETCH(bool, answersLate);
    QFETCH(QList<uint16_t>, sentAfter);
    Rig rig({panel(1), ddcMonitor(2, 50, 100)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    dm.setBrightness(0.7, 2);
    dm.waitForDDC();
    rig.machine.manualClock.advance(2s); // its read-back done
    dm.waitForDDC();
    const qsizetype before = rig.monitor(2).luminanceSets().size();

    // Asleep, then awake at a level of its own.
    rig.monitor(2).setLuminance(uint16_t(cameBackAt), 100);
    if (answersLate)
        rig.monitor(2).setFault(SimMonitor::Fault::NoReply);
    dm.recheckMonitors();
    dm.recheckMonitors(); // a burst of events: one check
    rig.machine.manualClock.advance(2s);
    dm.waitForDDC();
    if (answersLate) {
        QCOMPARE(sentSince(rig.monitor(2), before), QList<uint16_t>{});
        rig.monitor(2).setFault(SimMonitor::Fault::None);
        rig.machine.manualClock.advance(5s);
        dm.waitForDDC();
    }
    // And nothing more once it shows the level: not at its read-back, not
    // at a later look.
    rig.machine.manualClock.advance(10s);
    dm.waitForDDC();
    QCOMPARE(sentSince(rig.monitor(2), before), sentAfter);
    QCOMPARE(rig.row(2).brightness, sentAfter.isEmpty() ? cameBackAt / 100.0 : 0.7);
}

void TestDisplayManager::menuChangeWhileAwakeIsKept()
{
    Rig rig({ddcMonitor(2, 50, 100)});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    dm.setBrightness(0.7, 2);
    dm.waitForDDC();
    rig.machine.manualClock.advance(2s);
    dm.waitForDDC();
    const qsizetype before = rig.monitor(2).luminanceSets().size();
    // The user turns it down in its own menu; the panel opens and reads it.
    rig.monitor(2).setLuminance(40, 100);
    dm.refresh();
    dm.waitForDDC();
    QCOMPARE(rig.row(2).brightness, 0.4);
    // Asleep and awake again, at that level: nothing is set.
    dm.recheckMonitors();
    rig.machine.manualClock.advance(10s);
    dm.waitForDDC();
    QCOMPARE(sentSince(rig.monitor(2), before), QList<uint16_t>{});
    QCOMPARE(rig.monitor(2).luminance(), uint16_t(40));
}

void TestDisplayManager::monitorPluggedInElsewhereIsSetBack()
{
    SimDisplays::Display dell = ddcMonitor(2, 50, 100);
    dell.identity = QStringLiteral("DEL-40F4-7XK2C43");
    Rig rig({panel(1), dell});
    DisplayManager &dm = rig.dm();
    dm.refresh();
    dm.waitForDDC();
    dm.setBrightness(0.35, 2);
    dm.waitForDDC();
    rig.machine.manualClock.advance(2s);
    dm.waitForDDC();
    const std::shared_ptr<SimMonitor> monitor = rig.display(2).monitor;
    const qsizetype before = monitor->luminanceSets().size();

    // Unplugged: the panel lists it no more.
    SimDisplays::Display unplugged = rig.display(2);
    rig.machine.displays.displays.removeLast();
    dm.recheckMonitors();
    rig.machine.manualClock.advance(3s);
    dm.waitForDDC();
    QCOMPARE(dm.displays().size(), 1);
    // Plugged into another port, at its factory level.
    unplugged.number = 5;
    monitor->setLuminance(75, 100);
    rig.machine.displays.displays.append(unplugged);
    dm.recheckMonitors();
    rig.machine.manualClock.advance(10s);
    dm.waitForDDC();
    QCOMPARE(sentSince(*monitor, before), QList<uint16_t>{35});
    QCOMPARE(rig.row(5).brightness, 0.35);
}

QTEST_GUILESS_MAIN(TestDisplayManager)
#include "tst_displaymanager.moc"
