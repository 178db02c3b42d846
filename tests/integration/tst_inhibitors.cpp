#include "platform/linux/inhibitors.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

const QVariantMap keepAwake{{"AssertType", "PreventUserIdleDisplaySleep"}, {"AssertName", "Tavlo Keep Awake"}};

// These tests run without logind: a connection to no bus.
QDBusConnection noSystemBus()
{
    // No connection was ever opened under this name, so this yields a disconnected
    // QDBusConnection, and nothing on the system bus can answer.
    return QDBusConnection(QStringLiteral("no system bus"));
}

} // namespace

// Slots run in declaration order and share one bus and one screen saver process, so a test may
// depend on the state the one before it leaves.
class TestInhibitors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedWithoutAnyService();
    void inhibitAndRelease();
    void releasedBeforeTheAnswer();
    void killedClientHoldsNothing();
    void restartedServiceIsAskedAgain();
    void powerManagerInhibitor();
    void refusedOrUnansweredIsLost_data();
    void refusedOrUnansweredIsLost();
    void lateCookieIsGivenBack();
    void oneServiceHoldingIsEnough();

private:
    QStringList held();
    QStringList heldByPowerManager();
    void startScreenSaver();
    void startStandIn(QProcess &process, const QStringList &arguments);

    QProcess m_daemon;
    QProcess m_saver;
    QString m_address;
    // Optional because QDBusConnection cannot be default-constructed; it is set in initTestCase.
    std::optional<QDBusConnection> m_bus;
};

void TestInhibitors::initTestCase()
{
    // --nofork keeps the daemon a direct child that kill() can stop, and --print-address=1 writes
    // its address to stdout, where readLine picks it up.
    m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed");
    // Waits up to 5 s for the address line before reading it.
    QVERIFY(m_daemon.waitForReadyRead(5000));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    m_bus = QDBusConnection::connectToBus(m_address, QStringLiteral("test"));
    QVERIFY(m_bus->isConnected());
}

void TestInhibitors::cleanupTestCase()
{
    // Both kills are harmless if the process already ended; the saver goes before the bus it is
    // registered on.
    m_saver.kill();
    m_saver.waitForFinished();
    m_daemon.kill();
    m_daemon.waitForFinished();
}

void TestInhibitors::startScreenSaver()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_saver.setProcessEnvironment(env);
    m_saver.start(QStringLiteral(FAKE_SCREENSAVER), {});
    QVERIFY(m_saver.waitForStarted());
}

void TestInhibitors::startStandIn(QProcess &process, const QStringList &arguments)
{
    // The well-behaved screen saver of the tests above makes way.
    m_saver.kill();
    m_saver.waitForFinished();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FAKE_SCREENSAVER), arguments);
    QVERIFY(process.waitForStarted());
}

QStringList TestInhibitors::held()
{
    const QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                             "org.freedesktop.ScreenSaver", "Held");
    const QDBusReply<QStringList> reply = m_bus->call(call);
    return reply.isValid() ? reply.value() : QStringList{"no answer"};
}

QStringList TestInhibitors::heldByPowerManager()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
        "org.freedesktop.PowerManagement.Inhibit", "Held");
    const QDBusReply<QStringList> reply = m_bus->call(call);
    return reply.isValid() ? reply.value() : QStringList{"no answer"};
}

void TestInhibitors::refusedWithoutAnyService()
{
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    QTest::qWait(100); // the "is it running" answers come in
    uint32_t id = 0;
    // A nonzero result means refused, and id stays 0 because no assertion was recorded.
    QVERIFY(inhibitors.createAssertion(keepAwake, id) != 0);
    QCOMPARE(id, 0u);
}

void TestInhibitors::inhibitAndRelease()
{
    startScreenSaver();
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    // services() fills in asynchronously, so the test polls until the screen saver has been found.
    QTRY_COMPARE(inhibitors.services(), QStringList{"org.freedesktop.ScreenSaver"});

    QSignalSpy answered(&inhibitors, &Inhibitors::answered);
    uint32_t id = 0;
    QCOMPARE(inhibitors.createAssertion(keepAwake, id), 0);
    QVERIFY(id != 0);
    // createAssertion returns before the service replies; answered marks the reply, after which
    // Held can be checked.
    QVERIFY(answered.wait());
    QCOMPARE(held(), QStringList{"Tavlo|Tavlo Keep Awake"});

    uint32_t second = 0;
    // This request has no AssertType, and it is still accepted and held under its own AssertName.
    QCOMPARE(inhibitors.createAssertion({{"AssertName", "Tavlo Auto Awake"}}, second), 0);
    QVERIFY(answered.wait());
    QCOMPARE(held(), (QStringList{"Tavlo|Tavlo Auto Awake", "Tavlo|Tavlo Keep Awake"}));

    // Release is asynchronous, so the Held list is polled until it shrinks.
    inhibitors.releaseAssertion(id);
    QTRY_COMPARE(held(), QStringList{"Tavlo|Tavlo Auto Awake"});
    inhibitors.releaseAssertion(second);
    QTRY_COMPARE(held(), QStringList());
}

void TestInhibitors::releasedBeforeTheAnswer()
{
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    QTRY_VERIFY(!inhibitors.services().isEmpty());
    QSignalSpy answered(&inhibitors, &Inhibitors::answered);
    uint32_t id = 0;
    QCOMPARE(inhibitors.createAssertion(keepAwake, id), 0);
    inhibitors.releaseAssertion(id);
    QVERIFY(answered.wait());
    QTRY_COMPARE(held(), QStringList());
}

// Runs this binary with --hold and waits up to 10 s for its "held" line. SIGKILL stops it from
// releasing anything itself, so the empty Held list afterwards can only come from the service
// side.
void TestInhibitors::killedClientHoldsNothing()
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), {"--hold", m_address});
    QVERIFY(client.waitForReadyRead(10000));
    QCOMPARE(client.readLine().trimmed(), QByteArray("held"));
    QCOMPARE(held(), QStringList{"Tavlo|Tavlo Keep Awake"});
    ::kill(pid_t(client.processId()), SIGKILL);
    client.waitForFinished();
    QTRY_COMPARE(held(), QStringList());
}

// After m_saver is killed and restarted, Held shows the assertion again with no new
// createAssertion. Inhibitors therefore re-sends the assertions it still holds when a service
// returns.
void TestInhibitors::restartedServiceIsAskedAgain()
{
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    QTRY_VERIFY(!inhibitors.services().isEmpty());
    uint32_t id = 0;
    QCOMPARE(inhibitors.createAssertion(keepAwake, id), 0);
    QTRY_COMPARE(held(), QStringList{"Tavlo|Tavlo Keep Awake"});

    m_saver.kill();
    m_saver.waitForFinished();
    QTRY_VERIFY(inhibitors.services().isEmpty());
    startScreenSaver();
    QTRY_COMPARE(held(), QStringList{"Tavlo|Tavlo Keep Awake"});
    inhibitors.releaseAssertion(id);
    QTRY_COMPARE(held(), QStringList());
}

void TestInhibitors::powerManagerInhibitor()
{
    QProcess power;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    power.setProcessEnvironment(env);
    power.start(QStringLiteral(FAKE_SCREENSAVER), {"--power-management"});
    QVERIFY(power.waitForStarted());
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    QTRY_COMPARE(inhibitors.services().size(), 2);
    uint32_t id = 0;
    QCOMPARE(inhibitors.createAssertion(keepAwake, id), 0);
    QTRY_COMPARE(heldByPowerManager(), QStringList{"Tavlo|Tavlo Keep Awake"});
    QTRY_COMPARE(held(), QStringList{"Tavlo|Tavlo Keep Awake"});
    inhibitors.releaseAssertion(id);
    QTRY_COMPARE(heldByPowerManager(), QStringList());
    QTRY_COMPARE(held(), QStringList());
    power.kill();
    power.waitForFinished();
}

void TestInhibitors::refusedOrUnansweredIsLost_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("refused") << QStringList{"--refuse"};
    QTest::newRow("never answered") << QStringList{"--silent"};
    QTest::newRow("refused by the power manager") << QStringList{"--refuse", "--power-management"};
}

void TestInhibitors::refusedOrUnansweredIsLost()
{
    QFETCH(QStringList, arguments);
    QProcess saver;
    startStandIn(saver, arguments);
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    // A short answer timeout turns the silent case into a loss after about 300 ms.
    inhibitors.setAnswerTimeout(std::chrono::milliseconds(300));
    QTRY_COMPARE(inhibitors.services().size(), 1);
    QSignalSpy lost(&inhibitors, &Inhibitors::lost);
    uint32_t id = 0;
    QCOMPARE(inhibitors.createAssertion(keepAwake, id), 0); // the answer is not waited for
    QVERIFY(lost.wait());
    // lost carries the id of the assertion that was handed out, so a caller can tell which of its
    // assertions failed.
    QCOMPARE(lost.takeFirst().at(0).value<uint32_t>(), id);
    inhibitors.releaseAssertion(id); // already forgotten: nothing to give back
    // Waits past the 300 ms timeout to show that the release triggers no second lost signal.
    QTest::qWait(400);
    QCOMPARE(lost.count(), 0);
    saver.kill();
    saver.waitForFinished();
}

void TestInhibitors::lateCookieIsGivenBack()
{
    QProcess saver;
    startStandIn(saver, {"--late", "1200"});
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    inhibitors.setAnswerTimeout(std::chrono::milliseconds(200));
    QTRY_COMPARE(inhibitors.services().size(), 1);
    QSignalSpy lost(&inhibitors, &Inhibitors::lost);
    QSignalSpy answered(&inhibitors, &Inhibitors::answered);
    uint32_t id = 0;
    QCOMPARE(inhibitors.createAssertion(keepAwake, id), 0);
    QVERIFY(lost.wait());
    QCOMPARE(answered.count(), 0);
    QVERIFY(answered.wait(5000));
    // The give-back goes out before this question on the same connection.
    QCOMPARE(held(), QStringList());
    saver.kill();
    saver.waitForFinished();
}

void TestInhibitors::oneServiceHoldingIsEnough()
{
    QProcess refusing;
    startStandIn(refusing, {"--refuse"});
    QProcess power;
    startStandIn(power, {"--power-management"});
    Inhibitors inhibitors(*m_bus, noSystemBus(), false);
    inhibitors.setAnswerTimeout(std::chrono::milliseconds(300));
    QTRY_COMPARE(inhibitors.services().size(), 2);
    QSignalSpy lost(&inhibitors, &Inhibitors::lost);
    uint32_t id = 0;
    QCOMPARE(inhibitors.createAssertion(keepAwake, id), 0);
    QTRY_COMPARE(heldByPowerManager(), QStringList{"Tavlo|Tavlo Keep Awake"});
    QTest::qWait(500);
    QCOMPARE(lost.count(), 0);
    inhibitors.releaseAssertion(id);
    QTRY_COMPARE(heldByPowerManager(), QStringList());
    for (QProcess *p : {&refusing, &power}) {
        p->kill();
        p->waitForFinished();
    }
}

// "--hold ADDRESS": take an assertion on that bus, say so, and wait to be killed.
static int hold(const QString &address)
{
    // A connection of its own, so that killing this process drops every name and hold it had on
    // the bus.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("holder"));
    Inhibitors inhibitors(bus, noSystemBus(), false);
    // The parent waits on this line, which is printed only once a service has replied.
    QObject::connect(&inhibitors, &Inhibitors::answered, [] {
        std::printf("held\n");
        std::fflush(stdout);
    });
    // Deferred until exec() runs the event loop. Until services are found, createAssertion
    // refuses, so it is retried every 20 ms until it returns 0.
    QTimer::singleShot(0, [&] {
        // Parented to inhibitors, so the timer is deleted with it.
        QTimer *retry = new QTimer(&inhibitors);
        QObject::connect(retry, &QTimer::timeout, [&inhibitors, retry] {
            uint32_t id = 0;
            if (inhibitors.createAssertion(keepAwake, id) == 0)
                retry->stop();
        });
        retry->start(20);
    });
    // Runs until the parent kills this process; it never releases on its own.
    return QCoreApplication::exec();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly three arguments beginning with --hold select holder mode; anything else is passed to
    // QTest.
    if (argc == 3 && QByteArray(argv[1]) == "--hold")
        return hold(QString::fromLocal8Bit(argv[2]));
    TestInhibitors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inhibitors.moc"
