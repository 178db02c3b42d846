// The bus service of the simulated machine, in this process, on a private
// bus that lets every user connect: called as this user and, through
// setpriv, as another one. What another user may not read, what the
// changes reach, what Pocket.Add refuses and what refusals leave in the log.
#include "bus/busmodels.h"
#include "bus/busservice.h"
#include "platform/sim/simmachine.h"
#include "power/keepawakemode.h"
#include "support/logcapture.h"
#include "support/sessionbus.h"
#include "tray/appdelegate.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
constexpr uid_t anotherUser = 65534;

// A file system whose server has gone: stat of a path below this folder
// answers only when the test lets it. On the GUI thread it answers at once
// and is counted, so that a test finds the fault rather than hanging.
constexpr char hangingMount[] = "/tavlo-hanging-mount/";
std::atomic<int> statsOnGuiThread{0};
std::atomic<int> statsWaiting{0};
QSemaphore letStatGo;


} // namespace

// Ahead of the C library's, for every stat in the process; any other path
// goes on to the system.
extern "C" int stat(const char *__restrict path, struct stat *__restrict info) noexcept
{
    if (std::strncmp(path, hangingMount, sizeof hangingMount - 1) != 0)
        return ::fstatat(AT_FDCWD, path, info, 0);
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ++statsOnGuiThread;
    } else {
        ++statsWaiting;
        letStatGo.tryAcquire(1, 60000);
    }
    errno = ENOENT;
    return -1;
}

// Receives PropertiesChanged.
class ChangeSink : public QObject
{
    Q_OBJECT
public slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        received.append({interface, changed});
    }

public:
    QList<std::pair<QString, QVariantMap>> received;
};

class TestBusService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusalsAreLoggedOncePerCaller();
    void callsOfAnotherUser_data();
    void callsOfAnotherUser();
    void changesReachOnlyCallersOfThisUser();
    void introspectionListsTheProperties();
    void propertiesFollowTheirDescription();
    void pocketAddRefuses_data();
    void pocketAddRefuses();
    void pocketAddStatsOffTheGuiThread();

private:
    // From a connection of this user, answered by this thread's event loop.
    QDBusMessage call(const QString &interface, const QString &member, const QVariantList &arguments);
    // buscaller's output, run as the user given; empty when it failed.
    QStringList callAs(uid_t uid, int count, const QStringList &arguments);
    bool canActAsAnotherUser();
    std::pair<QMap<QString, QStringList>, int> describedProperties();

    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<SimMachine> m_machine;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<BusService> m_service;
    QTemporaryDir m_files;
};

void TestBusService::initTestCase()
{
    m_bus = std::make_unique<SessionBus>(SessionBus::Users::Every);
    QVERIFY2(!m_bus->address().isEmpty(), "no private bus");
    m_machine = std::make_unique<SimMachine>();
    m_delegate = std::make_unique<AppDelegate>(*m_machine);
    m_service = std::make_unique<BusService>(QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("tavlo")),
                                             m_delegate->busModels());
    QVERIFY(m_service->publish());
    for (const char *name : {"notes.txt", "a.txt"}) {
        QFile file(m_files.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pocket\n");
    }
}

void TestBusService::cleanupTestCase()
{
    m_service.reset();
    for (const char *name : {"tavlo", "client", "watcher", "marker"})
        QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
    m_delegate.reset();
    m_machine.reset();
    m_bus.reset();
}

QDBusMessage TestBusService::call(const QString &interface, const QString &member, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(BusService::serviceName, BusService::objectPath, interface, member);
    message.setArguments(arguments);
    return QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("client")).call(message, QDBus::BlockWithGui);
}

bool TestBusService::canActAsAnotherUser()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

QStringList TestBusService::callAs(uid_t uid, int count, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                              QStringLiteral("--clear-groups"), QStringLiteral(BUS_CALLER), m_bus->address(),
                              QString::number(count)}
                      + arguments);
    // The service answers from this thread: keep its event loop running.
    QDeadlineTimer deadline(30000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning || process.exitCode() != 0) {
        qWarning() << "buscaller:" << process.readAllStandardError();
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// First of those that call as another user: the log is fresh.
void TestBusService::refusalsAreLoggedOncePerCaller()
{
    if (!canActAsAnotherUser())
        QSKIP("needs root and setpriv, to call as another user");
    LogCapture capture(true);
    QStringList callers;
    for (const QString &member : {QStringLiteral("ListOutputs"), QStringLiteral("SyncState")}) {
        const QStringList replies = callAs(anotherUser, 300, {QStringLiteral("com.tavlo.Tavlo.Sound"), member});
        QCOMPARE(replies.size(), 301);
        QCOMPARE(replies.count(accessDenied), 300);
        callers.append(replies.first());
    }
    const auto refusals = [](const QString &caller) {
        return std::count_if(LogCapture::lines.cbegin(), LogCapture::lines.cend(), [&](const QString &line) {
            return line.contains(QStringLiteral("not of this user")) && line.contains(caller + u' ');
        });
    };
    QCOMPARE(refusals(callers[0]), 1);
    QCOMPARE(refusals(callers[1]), 1);
    QCOMPARE(refusals(QString()), 2);
}

void TestBusService::callsOfAnotherUser_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QStringList>("arguments"); // interface, member, then the call's
    QTest::addColumn<QString>("reply");         // "ok" or the error

    const QString ok = QStringLiteral("ok");
    QTest::newRow("Get") << false << QStringList{properties, "Get", "com.tavlo.Tavlo.Sound", "Outputs"} << accessDenied;
    QTest::newRow("Get, this user") << true << QStringList{properties, "Get", "com.tavlo.Tavlo.Sound", "Outputs"} << ok;
    QTest::newRow("GetAll") << false << QStringList{properties, "GetAll", "com.tavlo.Tavlo.Displays"} << accessDenied;
    QTest::newRow("GetAll, this user") << true << QStringList{properties, "GetAll", "com.tavlo.Tavlo.Displays"} << ok;
    QTest::newRow("GetAll of every interface") << false << QStringList{properties, "GetAll", ""} << accessDenied;
    QTest::newRow("Get without an interface") << false << QStringList{"-", "Get", "com.tavlo.Tavlo.Panel", "Visible"}
                                              << accessDenied;
    QTest::newRow("Get without an interface, this user")
        << true << QStringList{"-", "Get", "com.tavlo.Tavlo.Panel", "Visible"} << ok;
    QTest::newRow("Set") << false << QStringList{properties, "Set", "com.tavlo.Tavlo.Panel", "Tab", "v:desk"}
                         << accessDenied;
    QTest::newRow("Set, this user") << true << QStringList{properties, "Set", "com.tavlo.Tavlo.Panel", "Tab", "v:desk"}
                                    << QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
    QTest::newRow("a method") << false << QStringList{"com.tavlo.Tavlo.Panel", "Show", "desk"} << accessDenied;
}

void TestBusService::callsOfAnotherUser()
{
    QFETCH(bool, ours);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reply);
    if (!canActAsAnotherUser())
        QSKIP("needs root and setpriv, to call as another user");
    const QStringList replies = callAs(ours ? ::geteuid() : anotherUser, 1, arguments);
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies[1], reply);
}

// A listener of another user sees none of them; one of this user that has
// read the properties (as a property cache does first) sees them all.
void TestBusService::changesReachOnlyCallersOfThisUser()
{
    if (!canActAsAnotherUser() || QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")).isEmpty())
        QSKIP("needs root, setpriv and dbus-monitor, to listen as another user");
    // Not allowed to become a monitor nor to eavesdrop, dbus-monitor listens
    // as any program may: to what is sent to all, and what is sent to it.
    QProcess listener;
    listener.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=%1").arg(anotherUser), QStringLiteral("--regid=%1").arg(anotherUser),
                    QStringLiteral("--clear-groups"), QStringLiteral("dbus-monitor"), QStringLiteral("--address"),
                    m_bus->address(), QStringLiteral("type='signal',interface='org.freedesktop.DBus.Properties'"),
                    QStringLiteral("type='signal',interface='com.tavlo.Test'")});
    QVERIFY(listener.waitForStarted());
    const auto stop = qScopeGuard([&] {
        listener.kill();
        listener.waitForFinished();
        m_delegate->keepAwake().set(KeepAwakeMode::Off);
    });
    QString heard;
    // A signal to all from this process: the bus passes it on after anything
    // the service sent before it, so once the listener has it, it has those.
    QDBusConnection markers = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("marker"));
    const auto marked = [&](const QString &marker) {
        markers.send(QDBusMessage::createSignal(QStringLiteral("/com/tavlo/Test"), QStringLiteral("com.tavlo.Test"), marker));
        QTest::qWait(50);
        heard += QString::fromUtf8(listener.readAllStandardOutput());
        return heard.contains(QStringLiteral("member=") + marker);
    };
    // Its match rules are in place once it hears one.
    QTRY_VERIFY_WITH_TIMEOUT(marked(QStringLiteral("Ready")), 10000);

    QDBusConnection watcher = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("watcher"));
    ChangeSink sink;
    QVERIFY(watcher.connect(BusService::serviceName, BusService::objectPath, properties,
                            QStringLiteral("PropertiesChanged"), &sink,
                            SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    QDBusMessage read = QDBusMessage::createMethodCall(BusService::serviceName, BusService::objectPath, properties,
                                                       QStringLiteral("GetAll"));
    read << QStringLiteral("com.tavlo.Tavlo.Panel");
    const QDBusMessage values = watcher.call(read, QDBus::BlockWithGui);
    QCOMPARE(values.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(qdbus_cast<QVariantMap>(values.arguments().value(0)).value(QStringLiteral("Tab")),
             QVariant(QStringLiteral("sound")));

    m_delegate->contentState().selectTab(TavloTab::Desk);
    m_delegate->keepAwake().set(KeepAwakeMode::Indefinite);
    QTRY_VERIFY(std::any_of(sink.received.cbegin(), sink.received.cend(), [](const auto &change) {
        return change.first == QLatin1String("com.tavlo.Tavlo.Panel")
               && change.second.value(QStringLiteral("Tab")) == QVariant(QStringLiteral("desk"));
    }));
    QTRY_VERIFY(std::any_of(sink.received.cbegin(), sink.received.cend(), [](const auto &change) {
        return change.first == QLatin1String("com.tavlo.Tavlo.Desk")
               && change.second.value(QStringLiteral("KeepAwakeMode")) == QVariant(QStringLiteral("indefinite"));
    }));
    QTRY_VERIFY_WITH_TIMEOUT(marked(QStringLiteral("After")), 10000);
    QVERIFY2(!heard.contains(QStringLiteral("PropertiesChanged")), qPrintable(heard));
}

// The object's description: each interface's properties as "name type
// access", and how many times org.freedesktop.DBus.Properties is described.
std::pair<QMap<QString, QStringList>, int> TestBusService::describedProperties()
{
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    QMap<QString, QStringList> described;
    int propertiesInterfaces = 0;
    QString interface;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("interface")) {
            interface = attributes.value(QLatin1String("name")).toString();
            propertiesInterfaces += interface == properties;
        } else if (xml.name() == QLatin1String("property")) {
            described[interface].append(QStringList{attributes.value(QLatin1String("name")).toString(),
                                                    attributes.value(QLatin1String("type")).toString(),
                                                    attributes.value(QLatin1String("access")).toString()}
                                            .join(u' '));
        }
    }
    if (xml.hasError())
        return {};
    return {described, propertiesInterfaces};
}

// Reads go through the service, the description stays Qt's: each
// interface with its properties, and org.freedesktop.DBus.Properties once.
void TestBusService::introspectionListsTheProperties()
{
    const auto [described, propertiesInterfaces] = describedProperties();
    QCOMPARE(propertiesInterfaces, 1);
    QCOMPARE(described.value(QStringLiteral("com.tavlo.Tavlo.Pocket")), QStringList{"Count u read"});
    QCOMPARE(described.value(QStringLiteral("com.tavlo.Tavlo.Panel")), (QStringList{"Visible b read", "Tab s read"}));
    QCOMPARE(described.value(QStringLiteral("com.tavlo.Tavlo.Sound")),
             (QStringList{"Outputs aa{sv} read", "Syncing b read", "Status s read"}));
    QCOMPARE(described.value(QStringLiteral("com.tavlo.Tavlo.Displays")),
             (QStringList{"Displays aa{sv} read", "Sync b read"}));
    QCOMPARE(described.value(QStringLiteral("com.tavlo.Tavlo.Desk")).size(), 4);
}

// The properties are described by the interfaces' XML and read from the
// models in C++: GetAll answers each described property, of the type
// described, and no other.
void TestBusService::propertiesFollowTheirDescription()
{
    const QMap<QString, QStringList> described = describedProperties().first;
    int interfaces = 0;
    for (auto it = described.cbegin(); it != described.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("com.tavlo.Tavlo.")))
            continue;
        ++interfaces;
        const QDBusMessage reply = call(properties, QStringLiteral("GetAll"), {it.key()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QStringList answered;
        const QVariantMap values = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            // A type Qt has no C++ type for stays a QDBusArgument, with its signature.
            const QString signature = value->canConvert<QDBusArgument>()
                                          ? value->value<QDBusArgument>().currentSignature()
                                          : QString::fromLatin1(QDBusMetaType::typeToSignature(value->metaType()));
            answered.append(value.key() + u' ' + signature + QStringLiteral(" read"));
        }
        QStringList expected = it.value();
        expected.sort();
        QCOMPARE(answered, expected);
    }
    QCOMPARE(interfaces, 5);
}

void TestBusService::pocketAddRefuses_data()
{
    QTest::addColumn<QStringList>("paths"); // %DIR% holds notes.txt and a.txt
    QTest::addColumn<QString>("message");   // a part of the error's; empty when the files are taken

    const QString tooLong = QStringLiteral("a path of %1 bytes or more: /").arg(PATH_MAX) + QString(119, u'x')
                            + QStringLiteral("… (");
    QTest::newRow("none") << QStringList{} << "no file given";
    QTest::newRow("empty") << QStringList{""} << "an empty path";
    QTest::newRow("relative") << QStringList{"notes.txt"} << "not an absolute path: notes.txt";
    QTest::newRow("PATH_MAX") << QStringList{u'/' + QString(PATH_MAX, u'x')} << tooLong;
    QTest::newRow("a megabyte") << QStringList{u'/' + QString(1 << 20, u'x')} << tooLong;
    QTest::newRow("missing") << QStringList{"%DIR%/notes.txt", "%DIR%/gone.txt"} << "no such file: %DIR%/gone.txt";
    QTest::newRow("a folder") << QStringList{"%DIR%"} << "a folder, not a file: %DIR%";
    QTest::newRow("a device") << QStringList{"/dev/null"} << "not a regular file: /dev/null";
    QTest::newRow("shown plainly") << QStringList{"%DIR%/\x1b]0;owned\x07"} << "no such file: %DIR%/\\x1b]0;owned\\x07";
    QTest::newRow("six") << QStringList{"%DIR%/a.txt", "%DIR%/a.txt", "%DIR%/a.txt", "%DIR%/a.txt", "%DIR%/a.txt",
                                       "%DIR%/a.txt"}
                         << "the pocket holds 5 files; 6 were given";
    QTest::newRow("a file") << QStringList{"%DIR%/notes.txt"} << QString();
}

void TestBusService::pocketAddRefuses()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, message);
    paths.replaceInStrings(QStringLiteral("%DIR%"), m_files.path());
    message.replace(QStringLiteral("%DIR%"), m_files.path());
    const qsizetype held = m_delegate->pocket().items().size();
    const QDBusMessage reply = call(QStringLiteral("com.tavlo.Tavlo.Pocket"), QStringLiteral("Add"), {paths});
    if (message.isEmpty()) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toUInt(), 1u);
        QTRY_COMPARE(m_delegate->pocket().items().size(), held + 1);
        return;
    }
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), invalidArgs);
    QVERIFY2(reply.errorMessage().contains(message), qPrintable(reply.errorMessage()));
    QVERIFY2(reply.errorMessage().size() < 300, qPrintable(reply.errorMessage().left(300)));
    QCOMPARE(m_delegate->pocket().items().size(), held);
}

// While stat waits on a mount that does not answer, the service answers
// other calls; Add answers once stat does.
void TestBusService::pocketAddStatsOffTheGuiThread()
{
    statsOnGuiThread = 0;
    statsWaiting = 0;
    QDBusMessage add = QDBusMessage::createMethodCall(BusService::serviceName, BusService::objectPath,
                                                      QStringLiteral("com.tavlo.Tavlo.Pocket"), QStringLiteral("Add"));
    add << QStringList{QString::fromLatin1(hangingMount) + QStringLiteral("notes.txt")};
    const QDBusPendingCall pending = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("client")).asyncCall(add);
    QTRY_VERIFY(statsWaiting + statsOnGuiThread > 0);
    QCOMPARE(statsOnGuiThread.load(), 0);

    const QDBusMessage tab = call(properties, QStringLiteral("Get"),
                                  {QStringLiteral("com.tavlo.Tavlo.Panel"), QStringLiteral("Tab")});
    QCOMPARE(tab.type(), QDBusMessage::ReplyMessage);
    QVERIFY(!pending.isFinished());

    letStatGo.release();
    QTRY_VERIFY(pending.isFinished());
    QCOMPARE(pending.error().name(), invalidArgs);
    QVERIFY2(pending.error().message().startsWith(QStringLiteral("no such file: /tavlo-hanging-mount/notes.txt")),
             qPrintable(pending.error().message()));
}

QTEST_MAIN(TestBusService)
#include "tst_busservice.moc"
