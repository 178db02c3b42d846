// Keep-awake on the real Linux services: the inhibitors of a private session
// bus (stand-ins for the screen saver and the power manager), logind's on a
// private system bus (a stand-in that hands out pipes), desktop notices, and
// real processes to wait for.
#include "platform/linux/desktopnotifications.h"
#include "platform/linux/inhibitors.h"
#include "platform/linux/linuxprocesses.h"
#include "platform/sim/manualclock.h"
#include "platform/sim/simpower.h"
#include "platform/sim/simprocesses.h"
#include "power/keepawakemanager.h"
#include "support/sessionbus.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace std::chrono_literals;
using KeepAwakeScope::Scope;

// Records the notices sent to the session bus.
class NoticeBoard : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    // Follows the parameter list of the Notify method, keeping only app, summary and body as one
    // "app|summary|body" entry. The list size is returned as the notice id, so ids start at 1.
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        notices.append(app + u'|' + summary + u'|' + body);
        return uint(notices.size());
    }

public:
    // Cleared by init, so each test counts only its own notices.
    QStringList notices;
};

// Drives KeepAwakeManager over the real Linux Inhibitors, DesktopNotifications and LinuxProcesses,
// with simulated power sources, displays, apps and clock.
class TestKeepAwakeSystem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void scopes_data();
    void scopes();
    void givenBackAtQuit();
    void givenBackWhenKilled();
    void refusedFallsBack_data();
    void refusedFallsBack();
    void processWatch_data();
    void processWatch();

private:
    // Built fresh in each test. ManualClock lets a timed period end through advance() without real
    // waiting, and LinuxProcesses watches real processes.
    struct Machine
    {
        SimPowerSources power;
        SimActiveDisplays displays;
        SimRunningApps apps;
        ManualClock clock;
        LinuxProcesses processes;
    };
    void startLogin1(const QStringList &arguments);
    void startStandIn(QProcess &process, const QStringList &arguments);
    QStringList held(const QString &service, const QString &path, const QString &interface);
    QStringList screenSaver();
    QStringList powerManager();
    QStringList logindCalls();
    int logindOpen();
    void resetLogind();

    std::unique_ptr<SessionBus> m_session;
    std::unique_ptr<SessionBus> m_system;
    std::optional<QDBusConnection> m_sessionBus;
    std::optional<QDBusConnection> m_systemBus;
    QProcess m_saver;
    QProcess m_power;
    QProcess m_login1;
    NoticeBoard m_board;
};

void TestKeepAwakeSystem::initTestCase()
{
    m_session = std::make_unique<SessionBus>();
    // Both addresses must be non-empty, or the daemons could not start.
    m_system = std::make_unique<SessionBus>(SessionBus::Users::Own, SessionBus::Type::System);
    QVERIFY2(!m_session->address().isEmpty() && !m_system->address().isEmpty(), "dbus-daemon is needed");
    // What a child of this test (and Qt's own systemBus()) would use.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_session->address().toUtf8());
    // Qt's systemBus() and child processes read this variable, so they reach the private system
    // daemon instead of the real one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_system->address().toUtf8());
    m_sessionBus = QDBusConnection::connectToBus(m_session->address(), QStringLiteral("session"));
    m_systemBus = QDBusConnection::connectToBus(m_system->address(), QStringLiteral("system"));
    QVERIFY(m_sessionBus->isConnected() && m_systemBus->isConnected());
    // The notices arrive on a connection of their own, as from another program.
    QDBusConnection board = QDBusConnection::connectToBus(m_session->address(), QStringLiteral("board"));
    // ExportAllSlots makes the public Notify slot callable over D-Bus.
    QVERIFY(board.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_board,
                                 QDBusConnection::ExportAllSlots));
    QVERIFY(board.registerService(QStringLiteral("org.freedesktop.Notifications")));
    startStandIn(m_saver, {});
    startStandIn(m_power, {QStringLiteral("--power-management")});
}

void TestKeepAwakeSystem::cleanupTestCase()
{
    for (QProcess *p : {&m_saver, &m_power, &m_login1}) {
        p->kill();
        p->waitForFinished();
    }
    m_session.reset();
    m_system.reset();
}

void TestKeepAwakeSystem::init()
{
    // Restarts logind only when it is not running or was started with anything other than plain
    // --lid-closed, such as the --refuse arguments of refusedFallsBack.
    if (m_login1.state() == QProcess::NotRunning || m_login1.arguments() != QStringList{"--lid-closed"})
        startLogin1({QStringLiteral("--lid-closed")});
    resetLogind();
    m_board.notices.clear();
}

void TestKeepAwakeSystem::startStandIn(QProcess &process, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(FAKE_SCREENSAVER), arguments);
    QVERIFY(process.waitForStarted());
}

void TestKeepAwakeSystem::startLogin1(const QStringList &arguments)
{
    m_login1.kill();
    m_login1.waitForFinished();
    // Waits until the old process's name is gone, so that the check below sees the new process
    // register and not the old one.
    QTRY_VERIFY(!m_systemBus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")));
    m_login1.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_login1.start(QStringLiteral(FAKE_LOGIN1), arguments);
    QVERIFY(m_login1.waitForStarted());
    QTRY_VERIFY(m_systemBus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")));
}

QStringList TestKeepAwakeSystem::held(const QString &service, const QString &path, const QString &interface)
{
    const QDBusReply<QStringList> reply =
        m_sessionBus->call(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Held")));
    // {"no answer"} on failure keeps a missing service from matching an expected empty list.
    return reply.isValid() ? reply.value() : QStringList{"no answer"};
}

QStringList TestKeepAwakeSystem::screenSaver()
{
    return held("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
}

QStringList TestKeepAwakeSystem::powerManager()
{
    return held("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                "org.freedesktop.PowerManagement.Inhibit");
}

// Each entry is one Inhibit request as "what|who|why|mode", for example "sleep:idle|Tavlo|Tavlo
// Keep Awake|block".
QStringList TestKeepAwakeSystem::logindCalls()
{
    const QDBusReply<QStringList> reply = m_systemBus->call(QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Calls"));
    return reply.isValid() ? reply.value() : QStringList{"no answer"};
}

int TestKeepAwakeSystem::logindOpen()
{
    const QDBusReply<int> reply = m_systemBus->call(QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Open"));
    return reply.isValid() ? reply.value() : -1;
}

void TestKeepAwakeSystem::resetLogind()
{
    m_systemBus->call(QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "Reset"));
}

// Screen is expected to use the screen saver and the power manager, System the power manager and
// logind's sleep:idle, and LidClosed the power manager plus both sleep:idle and handle-lid-switch.
// notice is true only in the lid-closed rows that end on their own: by time or because the process
// exits.
void TestKeepAwakeSystem::scopes_data()
{
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<QString>("trigger");  // manual, auto or process
    QTest::addColumn<int>("minutes");      // of a manual period; 0 until turned off
    QTest::addColumn<QStringList>("screenSaver");
    QTest::addColumn<QStringList>("powerManager");
    QTest::addColumn<QStringList>("logind");
    QTest::addColumn<bool>("notice"); // when it lets go

    const QString manual = QStringLiteral("Tavlo|Tavlo Keep Awake");
    const QString automatic = QStringLiteral("Tavlo|Tavlo Auto Awake");
    const QString sleep = QStringLiteral("sleep:idle|Tavlo|Tavlo Keep Awake|block");
    const QString lid = QStringLiteral("handle-lid-switch|Tavlo|Tavlo Keep Awake|block");
    const QString autoSleep = QStringLiteral("sleep:idle|Tavlo|Tavlo Auto Awake|block");
    const QString autoLid = QStringLiteral("handle-lid-switch|Tavlo|Tavlo Auto Awake|block");
    QTest::newRow("screen, 30 min") << KeepAwakeScope::Screen << "manual" << 30 << QStringList{manual}
                                    << QStringList{manual} << QStringList() << false;
    QTest::newRow("screen, until off") << KeepAwakeScope::Screen << "manual" << 0 << QStringList{manual}
                                       << QStringList{manual} << QStringList() << false;
    QTest::newRow("system, 1 h") << KeepAwakeScope::System << "manual" << 60 << QStringList() << QStringList{manual}
                                 << QStringList{sleep} << false;
    QTest::newRow("lid closed, 2 h") << KeepAwakeScope::LidClosed << "manual" << 120 << QStringList()
                                     << QStringList{manual} << QStringList{sleep, lid} << true;
    QTest::newRow("lid closed, until off") << KeepAwakeScope::LidClosed << "manual" << 0 << QStringList()
                                           << QStringList{manual} << QStringList{sleep, lid} << false;
    QTest::newRow("screen, automatic") << KeepAwakeScope::Screen << "auto" << 0 << QStringList{automatic}
                                       << QStringList{automatic} << QStringList() << false;
    QTest::newRow("system, automatic") << KeepAwakeScope::System << "auto" << 0 << QStringList()
                                       << QStringList{automatic} << QStringList{autoSleep} << false;
    QTest::newRow("lid closed, automatic") << KeepAwakeScope::LidClosed << "auto" << 0 << QStringList()
                                           << QStringList{automatic} << QStringList{autoSleep, autoLid} << false;
    QTest::newRow("system, while a process runs") << KeepAwakeScope::System << "process" << 0 << QStringList()
                                                  << QStringList{manual} << QStringList{sleep} << false;
    QTest::newRow("lid closed, while a process runs") << KeepAwakeScope::LidClosed << "process" << 0
                                                      << QStringList() << QStringList{manual}
                                                      << QStringList{sleep, lid} << true;
}

void TestKeepAwakeSystem::scopes()
{
    QFETCH(Scope, scope);
    QFETCH(QString, trigger);
    QFETCH(int, minutes);
    QFETCH(QStringList, screenSaver);
    QFETCH(QStringList, powerManager);
    QFETCH(QStringList, logind);
    QFETCH(bool, notice);

    Machine m;
    // Three services are expected: screen saver, power manager and logind.
    Inhibitors inhibitors(*m_sessionBus, *m_systemBus, false, QStringLiteral("/nonexistent"));
    DesktopNotifications notifications(*m_sessionBus);
    QTRY_COMPARE(inhibitors.services().size(), 3);
    QTRY_VERIFY(inhibitors.hasLid()); // logind sees the lid closed
    KeepAwakeManager keep({inhibitors, m.power, m.displays, m.apps, m.clock, m.processes, notifications});

    QProcess job;
    if (trigger == "manual") {
        // 30, 60 and 120 map to their periods, and anything else (the 0 rows) to Indefinite.
        const auto period = minutes == 30   ? KeepAwakeMode::ThirtyMinutes
                            : minutes == 60  ? KeepAwakeMode::OneHour
                            : minutes == 120 ? KeepAwakeMode::TwoHours
                                             : KeepAwakeMode::Indefinite;
        QVERIFY(keep.start(scope, period));
    } else if (trigger == "auto") {
        // Automatic mode is driven by the AC-power trigger; evaluate() applies it right away
        // rather than waiting for a change.
        m.power.setProvidingType(QStringLiteral("AC Power"));
        keep.setAutoScope(scope);
        keep.setTriggerACPower(true);
        keep.evaluate();
    } else {
        // A real sleep 60; startWhile ties the hold to its pid through LinuxProcesses.
        job.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(job.waitForStarted());
        QVERIFY(keep.startWhile(scope, job.processId()));
    }
    QTRY_COMPARE(this->screenSaver(), screenSaver);
    QTRY_COMPARE(this->powerManager(), powerManager);
    QTRY_COMPARE(logindCalls(), logind);
    // One open descriptor is expected per logind request: with sleep and lid, 2.
    QCOMPARE(logindOpen(), logind.size());
    // Manual and process holds show in heldScope, automatic ones in autoHeldScope.
    QCOMPARE(keep.heldScope() == scope || keep.autoHeldScope() == scope, true);

    // Over, each its own way: everything is given back.
    if (trigger == "manual" && minutes > 0)
        m.clock.advance(std::chrono::minutes(minutes + 1));
    else if (trigger == "manual")
        keep.stop();
    else if (trigger == "auto")
        m.power.setProvidingType(QStringLiteral("Battery Power"));
    else
        job.kill();
    QTRY_COMPARE(this->screenSaver(), QStringList());
    QTRY_COMPARE(this->powerManager(), QStringList());
    QTRY_COMPARE(logindOpen(), 0);
    // Calls still equals the expected list, so no service was asked again while the holds ended.
    QCOMPARE(logindCalls(), logind); // nothing asked again
    QCOMPARE(keep.mode(), KeepAwakeMode::Off);
    QVERIFY(!keep.autoActive());
    if (notice)
        QTRY_COMPARE(m_board.notices.size(), 1);
    else
        QCOMPARE(m_board.notices.size(), 0);
    // Reaps the killed job; in the other rows it was never started and this returns at once.
    job.waitForFinished();
}

// A manual LidClosed hold and an automatic System hold together. They make 5 answers: the power
// manager and 2 logind requests for the first, and the power manager and sleep:idle for the
// second. logind keeps 3 open and the power manager holds 2.
void TestKeepAwakeSystem::givenBackAtQuit()
{
    Machine m;
    {
        auto inhibitors =
            std::make_unique<Inhibitors>(*m_sessionBus, *m_systemBus, false, QStringLiteral("/nonexistent"));
        DesktopNotifications notifications(*m_sessionBus);
        QTRY_COMPARE(inhibitors->services().size(), 3);
        QTRY_VERIFY(inhibitors->hasLid());
        KeepAwakeManager keep({*inhibitors, m.power, m.displays, m.apps, m.clock, m.processes, notifications});
        QSignalSpy answered(inhibitors.get(), &Inhibitors::answered);
        keep.start(KeepAwakeScope::LidClosed, KeepAwakeMode::Indefinite);
        m.power.setProvidingType(QStringLiteral("AC Power"));
        keep.setAutoScope(KeepAwakeScope::System);
        keep.setTriggerACPower(true);
        keep.evaluate();
        // Held by the services, and their answers taken in.
        QTRY_COMPARE(answered.count(), 5);
        QCOMPARE(logindOpen(), 3);
        QCOMPARE(powerManager().size(), 2);
    }
    // Tavlo quits: the models go, then the platform.
    QTRY_COMPARE(logindOpen(), 0);
    QTRY_COMPARE(powerManager(), QStringList());
    QCOMPARE(m_board.notices.size(), 0); // quitting is no letting go
}

void TestKeepAwakeSystem::givenBackWhenKilled()
{
    // The holder starts a child after it holds: the descriptor must not be
    // inherited, or the child would keep the computer awake.
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Holder mode with both bus addresses. It replies "held PID" once it holds, PID being the
    // child it started afterwards.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), m_session->address(),
                                                           m_system->address()});
    QVERIFY(holder.waitForReadyRead(10000));
    const QList<QByteArray> line = holder.readLine().trimmed().split(' ');
    QCOMPARE(line.value(0), QByteArray("held"));
    const qint64 child = line.value(1).toLongLong();
    QVERIFY(child > 0);
    // The holder asks logind for sleep:idle and handle-lid-switch only, so 2 calls and 2 open
    // descriptors are expected.
    QCOMPARE(logindOpen(), 2);
    QCOMPARE(logindCalls().size(), 2);
    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished();
    QTRY_COMPARE(logindOpen(), 0);
    QTRY_COMPARE(powerManager(), QStringList());
    // kill() with signal 0 only checks the child exists. It is still alive, yet logind holds
    // nothing, so the child had none of the descriptors.
    QVERIFY(::kill(pid_t(child), 0) == 0); // the child lives on, holding nothing
    ::kill(pid_t(child), SIGKILL);
}

// Each row lists the requests logind refuses, whether a power manager runs, and the scope and
// holds KeepAwakeManager settles on.
void TestKeepAwakeSystem::refusedFallsBack_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("powerManager");
    QTest::addColumn<Scope>("held");
    QTest::addColumn<QStringList>("screenSaver");
    QTest::addColumn<int>("open");

    const QStringList manual{QStringLiteral("Tavlo|Tavlo Keep Awake")};
    // With the lid refused, the hold drops to System with one logind descriptor, for sleep:idle.
    QTest::newRow("lid refused") << QStringList{"handle-lid-switch"} << true << KeepAwakeScope::System
                                 << QStringList() << 1;
    // The power manager keeps the computer awake even where logind refuses.
    QTest::newRow("sleep refused, power manager holds") << QStringList{"sleep:idle"} << true
                                                         << KeepAwakeScope::LidClosed << QStringList() << 1;
    // With sleep refused and no power manager, nothing can keep the system awake, so it falls back
    // to Screen with the screen saver alone and no logind descriptor.
    QTest::newRow("sleep refused, no power manager") << QStringList{"sleep:idle"} << false << KeepAwakeScope::Screen
                                                      << manual << 0;
}

void TestKeepAwakeSystem::refusedFallsBack()
{
    QFETCH(QStringList, refused);
    QFETCH(bool, powerManager);
    QFETCH(Scope, held);
    QFETCH(QStringList, screenSaver);
    QFETCH(int, open);

    // Each refused request becomes a "--refuse WHAT" pair; init of the next test restarts logind,
    // since these arguments differ from plain --lid-closed.
    QStringList arguments{QStringLiteral("--lid-closed")};
    for (const QString &what : refused)
        arguments << QStringLiteral("--refuse") << what;
    startLogin1(arguments);
    if (!powerManager) {
        m_power.kill();
        m_power.waitForFinished();
        // Waits for the name to go so that services() below counts only 2.
        QTRY_VERIFY(!m_sessionBus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.PowerManagement")));
    }
    Machine m;
    Inhibitors inhibitors(*m_sessionBus, *m_systemBus, false, QStringLiteral("/nonexistent"));
    inhibitors.setAnswerTimeout(500ms);
    // Simulated notifications: notices are not checked in this test.
    SimNotifications notifications;
    QTRY_COMPARE(inhibitors.services().size(), powerManager ? 3 : 2);
    QTRY_VERIFY(inhibitors.hasLid());
    KeepAwakeManager keep({inhibitors, m.power, m.displays, m.apps, m.clock, m.processes, notifications});
    QVERIFY(keep.start(KeepAwakeScope::LidClosed, KeepAwakeMode::OneHour));
    QTRY_COMPARE(keep.heldScope(), held);
    QTRY_COMPARE(this->screenSaver(), screenSaver);
    QTRY_COMPARE(logindOpen(), open);
    // The mode stays OneHour even when the scope falls back.
    QCOMPARE(keep.mode(), KeepAwakeMode::OneHour);
    keep.stop();
    QTRY_COMPARE(logindOpen(), 0);
    QTRY_COMPARE(this->screenSaver(), QStringList());
    if (powerManager)
        QTRY_COMPARE(this->powerManager(), QStringList());
    else
        startStandIn(m_power, {QStringLiteral("--power-management")});
}

void TestKeepAwakeSystem::processWatch_data()
{
    // Each row runs the same checks with pidfd watching and with the /proc fallback.
    QTest::addColumn<bool>("pidfd");
    QTest::newRow("pidfd") << true;
    QTest::newRow("/proc, once a second") << false;
}

void TestKeepAwakeSystem::processWatch()
{
    QFETCH(bool, pidfd);
    LinuxProcesses processes(QStringLiteral("/"), pidfd);
    // Pids 0 and -5 must both give no watch.
    QVERIFY(!processes.watch(0));
    QVERIFY(!processes.watch(-5));

    QProcess job;
    job.start(QStringLiteral("sleep"), {QStringLiteral("2")});
    QVERIFY(job.waitForStarted());
    std::unique_ptr<ProcessWatch> watch = processes.watch(job.processId());
    QVERIFY(watch);
    QCOMPARE(processes.name(job.processId()), std::optional<QString>(QStringLiteral("sleep")));
    QSignalSpy ended(watch.get(), &ProcessWatch::ended);
    QVERIFY(job.state() == QProcess::Running && ended.isEmpty());
    // sleep 2 ends by itself; the 10 s limit leaves room for the fallback's one-second rounds.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QTRY_COMPARE(job.state(), QProcess::NotRunning);
    QTest::qWait(1200); // a second round of the fallback's look
    QCOMPARE(ended.count(), 1); // once

    // Gone: no watch, no name.
    QVERIFY(!processes.watch(job.processId()));
    QCOMPARE(processes.name(job.processId()), std::nullopt);
}

// "--hold SESSION SYSTEM": keep the computer awake with its lid closed, start
// a child, say "held CHILD" once logind has answered, and wait to be killed.
static int hold(const QString &session, const QString &system)
{
    QDBusConnection sessionBus = QDBusConnection::connectToBus(session, QStringLiteral("session"));
    QDBusConnection systemBus = QDBusConnection::connectToBus(system, QStringLiteral("system"));
    Inhibitors inhibitors(sessionBus, systemBus, false, QStringLiteral("/nonexistent"));
    QProcess child;
    // Counts answers until the third, one from the power manager and two from logind, before the
    // child is started. A descriptor that could be inherited would then reach the child.
    int answers = 0;
    QObject::connect(&inhibitors, &Inhibitors::answered, [&] {
        // The power manager's and logind's two.
        if (++answers != 3)
            return;
        child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        child.waitForStarted();
        std::printf("held %lld\n", child.processId());
        std::fflush(stdout);
    });
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, [&] {
        // Waits until all three services are known, since createAssertion before that would leave
        // a service out.
        if (inhibitors.services().size() < 3)
            return;
        retry.stop();
        // id is overwritten by the second call; neither assertion is ever released, since the
        // process waits to be killed.
        uint32_t id = 0;
        inhibitors.createAssertion({{"AssertType", AssertionType::system}, {"AssertName", "Tavlo Keep Awake"}}, id);
        inhibitors.createAssertion({{"AssertType", AssertionType::lid}, {"AssertName", "Tavlo Keep Awake"}}, id);
    });
    retry.start(20);
    return QCoreApplication::exec();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly four arguments beginning with --hold select holder mode; anything else goes to
    // QTest.
    if (argc == 4 && QByteArray(argv[1]) == "--hold")
        return hold(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestKeepAwakeSystem test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keepawakesystem.moc"
