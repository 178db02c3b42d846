/*
 * Checks which logind and screen-saver signals make LogindSessionEvents report that the session is
 * locking or sleeping, and which make it report that the session woke. initTestCase starts a
 * private dbus-daemon and opens two named connections to it. The service connection exports Login1
 * and owns the logind name and three screen-saver names; the client connection is handed to the
 * object under test. Each data row sends one signal from the service side and then a
 * PrepareForSleep(true) marker. The marker always counts once, so each row expects one
 * lockingOrSleeping, plus one more when its own signal should end the session.
 */
#include "platform/linux/logindsessionevents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Stands in for logind's manager on a private bus: our session is "c7".
class Login1 : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // Records each requested id and gives every id the same c7 path, so the rows treat a signal on
    // .../session/c7 as ours and one on c2 as another session's.
    QDBusObjectPath GetSession(const QString &id)
    {
        asked.append(id);
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/c7"));
    }

public:
    // Ids in call order. The object outlives each row's LogindSessionEvents, so the list grows
    // across rows and only its last entry is checked.
    QStringList asked;
};

class TestSessionEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void announcements_data();
    void announcements();

private:
    // Runs for the whole test case and is killed in cleanupTestCase.
    QProcess m_daemon;
    // Held in std::optional so the connection can be made in initTestCase rather than when the
    // test object is built.
    std::optional<QDBusConnection> m_service;
    // The connection the object under test listens on, kept apart from the sender so signals cross
    // the bus.
    std::optional<QDBusConnection> m_client;
    Login1 m_login1;
};

void TestSessionEvents::initTestCase()
{
    // --print-address=1 writes the bus address to stdout, which is read as the first line below;
    // --nofork keeps the daemon a child that kill can stop.
    m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed");
    // Waits up to 5 s for the address line, so a silent daemon fails here rather than leading to a
    // connection to an empty address.
    QVERIFY(m_daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // One bus plays both the system and the session bus.
    m_service = QDBusConnection::connectToBus(address, QStringLiteral("services"));
    m_client = QDBusConnection::connectToBus(address, QStringLiteral("client"));
    QVERIFY(m_service->isConnected() && m_client->isConnected());
    // ExportAllSlots makes GetSession callable as a D-Bus method at the manager's path.
    QVERIFY(m_service->registerObject(QStringLiteral("/org/freedesktop/login1"), &m_login1,
                                      QDBusConnection::ExportAllSlots));
    // Any name that cannot be owned aborts the whole test case.
    for (const char *name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver", "org.xfce.ScreenSaver",
                             "org.gnome.ScreenSaver"})
        QVERIFY(m_service->registerService(QString::fromLatin1(name)));
}

void TestSessionEvents::cleanupTestCase()
{
    m_daemon.kill();
    // Waits so the daemon has exited before the test object goes away.
    m_daemon.waitForFinished();
}

// Each row describes one signal: path, interface, member and arguments. ends says whether it adds
// a lockingOrSleeping; wakes says whether awoke fires once.
void TestSessionEvents::announcements_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("wakes"); // the monitors come back on
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    QTest::newRow("about to sleep") << "/org/freedesktop/login1" << manager << "PrepareForSleep" << QVariantList{true}
                                    << true << false;
    // Waking from sleep only wakes; it never counts as locking.
    QTest::newRow("woken up") << "/org/freedesktop/login1" << manager << "PrepareForSleep" << QVariantList{false}
                              << false << true;
    QTest::newRow("our session locks") << "/org/freedesktop/login1/session/c7" << "org.freedesktop.login1.Session"
                                       << "Lock" << QVariantList{} << true << false;
    // GetSession always answers c7, so a Lock on c2 must add nothing beyond the marker.
    QTest::newRow("another session locks") << "/org/freedesktop/login1/session/c2" << "org.freedesktop.login1.Session"
                                           << "Lock" << QVariantList{} << false << false;
    // An unlock neither ends the session nor counts as waking.
    QTest::newRow("our session unlocks") << "/org/freedesktop/login1/session/c7" << "org.freedesktop.login1.Session"
                                         << "Unlock" << QVariantList{} << false << false;
    QTest::newRow("screen saver on") << "/org/freedesktop/ScreenSaver" << "org.freedesktop.ScreenSaver"
                                     << "ActiveChanged" << QVariantList{true} << true << false;
    QTest::newRow("screen saver off") << "/org/freedesktop/ScreenSaver" << "org.freedesktop.ScreenSaver"
                                      << "ActiveChanged" << QVariantList{false} << false << true;
    // The same ActiveChanged must count under each of the three screen-saver names owned in
    // initTestCase.
    QTest::newRow("xfce screen saver on") << "/org/xfce/ScreenSaver" << "org.xfce.ScreenSaver" << "ActiveChanged"
                                          << QVariantList{true} << true << false;
    QTest::newRow("gnome screen saver on") << "/org/gnome/ScreenSaver" << "org.gnome.ScreenSaver" << "ActiveChanged"
                                           << QVariantList{true} << true << false;
}

void TestSessionEvents::announcements()
{
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, name);
    QFETCH(QVariantList, arguments);
    QFETCH(bool, ends);
    QFETCH(bool, wakes);
    // One connection stands for both buses, so logind and screen-saver signals arrive on it alike.
    LogindSessionEvents events(*m_client, *m_client);
    // Asked for our session without waiting; the answer comes in the event loop.
    QTRY_VERIFY(!m_login1.asked.isEmpty());
    // The id sent to GetSession must be "auto".
    QCOMPARE(m_login1.asked.last(), QStringLiteral("auto"));
    QTest::qWait(100); // the session's match rule is in place

    // The spies are made after the GetSession exchange, so they count only this row's emissions.
    QSignalSpy spy(&events, &SessionEvents::lockingOrSleeping);
    QSignalSpy awoke(&events, &SessionEvents::awoke);
    // A signal with no destination goes to every connection whose match rule fits it.
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    QVERIFY(m_service->send(signal));
    // A marker that always arrives after it: nothing is missed by waiting for it.
    QDBusMessage marker = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    marker.setArguments({true});
    // The marker is itself a PrepareForSleep(true), so it always adds one emission.
    QVERIFY(m_service->send(marker));
    // "about to sleep" expects 2 (its own signal plus the marker); "another session locks" expects
    // 1 (the marker alone). Both come from one sender in order, so once the marker has counted,
    // the row's signal has been handled.
    QTRY_COMPARE(spy.count(), ends ? 2 : 1);
    // A further 50 ms catches a late or duplicated emission; the count must not grow.
    QTest::qWait(50);
    QCOMPARE(spy.count(), ends ? 2 : 1);
    // The marker is a sleep, never a wake, so awoke reflects the row's signal alone.
    QCOMPARE(awoke.count(), wakes ? 1 : 0);
}

// A non-GUI application object whose event loop carries the D-Bus traffic.
QTEST_GUILESS_MAIN(TestSessionEvents)
#include "tst_sessionevents.moc"
