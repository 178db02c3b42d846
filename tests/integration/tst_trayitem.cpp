// Tavlo's tray item and menu over a private session bus, read the way a
// StatusNotifier host reads them, with a stand-in watcher in this process.
#include "tray/statusnotifieritem.h"
#include "tray/trayicon.h"
#include "tray/trayimage.h"
#include "tray/traydbustypes.h"
#include "tray/traymenu.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The watcher's well-known name, claimed in init on the "host" connection.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// Stands in for a watcher in this process. QDBusContext gives message() inside a slot, so a
// registration can be tied to the caller's unique name.
class Watcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    // Read over D-Bus as the IsStatusNotifierHostRegistered property.
    bool hostRegistered() const { return m_host; }
    // Only turning a host on emits StatusNotifierHostRegistered; turning it off emits nothing, and
    // the change shows only in the property.
    void setHost(bool host)
    {
        m_host = host;
        if (host)
            emit StatusNotifierHostRegistered();
    }
    // What items asked with, and the bus names that stand for them, as a
    // real watcher resolves a path to its sender's name.
    QStringList registrations;
    // For example, a call with "/Item" from ":1.5" adds "/Item" to registrations and ":1.5" here.
    // Duplicates are kept, so the size counts registrations.
    QStringList items;

public slots:
    void RegisterStatusNotifierItem(const QString &serviceOrPath)
    {
        registrations.append(serviceOrPath);
        items.append(serviceOrPath.startsWith(u'/') ? message().service() : serviceOrPath);
    }

signals:
    void StatusNotifierHostRegistered();
    // Never emitted by the watcher itself; the tests emit it to drop the item.
    void StatusNotifierItemUnregistered(const QString &id);

private:
    // True by default, so a host is present unless a test clears it.
    bool m_host = true;
};

} // namespace

// init and cleanup run around each test function, so each test gets a fresh daemon, bus, watcher
// and item.
class TestTrayItem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void itemAndMenuAsAHostSeesThem();
    void callsOfAnotherUserAreRefused();
    void watcherWithoutAHost();
    void droppedItemRegistersAgain();

private:
    // Calls the item's unique name through the "host" connection; the path defaults to the item's.
    QDBusMessage callItem(const QString &interface, const QString &method, const QVariantList &args,
                          const QString &path = StatusNotifierItem::itemPath);
    // Returns an invalid QVariant on an error reply or an empty reply, so the comparisons fail
    // instead of reading a missing argument.
    QVariant property(const QString &path, const QString &interface, const QString &name);
    // dbus-send, as the given user, on the private bus; its exit code and error.
    std::pair<int, QString> send(uid_t uid, const QStringList &arguments);
    QIcon testIcon() const;

    // Holds bus.conf and the bus socket. It is reset last in cleanup, after the daemon has died.
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<Watcher> m_watcher;
    std::unique_ptr<TrayIcon> m_tray;
    // The item's unique name as the watcher recorded it. It stays empty until a test sets it, so
    // callItem and send work only after that.
    QString m_service;
};

void TestTrayItem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A bus that lets every user connect, so that a caller of another user
    // gets as far as our item.
    QFile config(m_dir->filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Listens on a socket in the temporary folder and lets any user connect and own any name; %1
    // becomes the socket's path.
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(m_dir->filePath(QStringLiteral("bus")))
                     .toUtf8());
    config.close();
    // Group and others may read and enter the folder but not write to it, so another user's
    // process can reach the socket.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                             | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed");
    // QTRY_VERIFY keeps the event loop running while it polls, up to its default timeout.
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();

    // The named connection stays open after this local handle goes; callItem finds it again by
    // name, and cleanup closes it.
    QDBusConnection host = QDBusConnection::connectToBus(m_address, QStringLiteral("host"));
    QVERIFY(host.isConnected());
    m_watcher = std::make_unique<Watcher>();
    // Exports slots, signals and properties, so both signals and IsStatusNotifierHostRegistered
    // can be seen on the bus.
    QVERIFY(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher.get(),
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                    | QDBusConnection::ExportAllProperties));
    // The name is claimed only after the object is registered, so a caller that finds the name
    // also finds the object.
    QVERIFY(host.registerService(watcherService));
}

void TestTrayItem::cleanup()
{
    // The item goes first while the bus still runs; then the connections, the watcher and the
    // daemon; the folder goes last.
    m_tray.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
    QDBusConnection::disconnectFromBus(QStringLiteral("item"));
    m_watcher.reset();
    m_daemon.kill();
    m_daemon.waitForFinished();
    m_dir.reset();
}

QIcon TestTrayItem::testIcon() const
{
    // Half-transparent red: ARGB 0x80ff0000, unpremultiplied.
    QImage image(22, 22, QImage::Format_ARGB32);
    // Format_ARGB32 is not premultiplied, so alpha 128 is stored as 0x80 and red stays 0xff.
    image.fill(QColor(255, 0, 0, 128));
    return QIcon(QPixmap::fromImage(image));
}

QDBusMessage TestTrayItem::callItem(const QString &interface, const QString &method, const QVariantList &args,
                                    const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, path, interface, method);
    call.setArguments(args);
    // The item answers from this thread's event loop.
    return QDBusConnection(QStringLiteral("host")).call(call, QDBus::BlockWithGui);
}

QVariant TestTrayItem::property(const QString &path, const QString &interface, const QString &name)
{
    const QDBusMessage reply = callItem(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {interface, name}, path);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get replies with one variant wrapped in a QDBusVariant, which is unwrapped here.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

std::pair<int, QString> TestTrayItem::send(uid_t uid, const QStringList &arguments)
{
    QProcess process;
    // setpriv sets both real and effective uid and gid to uid and drops supplementary groups
    // before it runs dbus-send. With --print-reply, dbus-send waits for the answer and exits
    // non-zero on an error reply.
    QStringList args{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                     QStringLiteral("--clear-groups"), QStringLiteral("dbus-send"),
                     QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                     QStringLiteral("--dest=") + m_service};
    process.start(QStringLiteral("setpriv"), args + arguments);
    // The item answers from this thread: keep its event loop running.
    QDeadlineTimer deadline(10000);
    // Polls every 20 ms for up to 10 s. Blocking in waitForFinished would stop the event loop the
    // item answers from.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning)
        return {-1, QStringLiteral("dbus-send did not end")};
    // A crash counts as -1; stderr carries the D-Bus error name that the caller checks.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

void TestTrayItem::itemAndMenuAsAHostSeesThem()
{
    m_tray = std::make_unique<TrayIcon>(QDBusConnection::connectToBus(m_address, QStringLiteral("item")), testIcon(),
                                        QStringLiteral("Tavlo"));
    m_tray->setIconName(trayIconName, trayIconThemePath());
    m_tray->show();
    // The watcher reports a host, so the item must take the StatusNotifier form.
    QCOMPARE(m_tray->kind(), TrayIcon::Kind::StatusNotifier);
    // Exactly one registration is expected before the name is read from it.
    QTRY_COMPARE(m_watcher->items.size(), 1);
    m_service = m_watcher->items.first();
    // By path, so that a watcher keeps to our unique name: GNOME's extension
    // loses an item it was given by a well-known name on a busy machine.
    QCOMPARE(m_watcher->registrations.first(), StatusNotifierItem::itemPath);
    // Unique bus names begin with ':'.
    QVERIFY(m_service.startsWith(u':'));

    QCOMPARE(property(StatusNotifierItem::itemPath, itemInterface, QStringLiteral("ItemIsMenu")), QVariant(false));
    QCOMPARE(property(StatusNotifierItem::itemPath, itemInterface, QStringLiteral("Menu"))
                 .value<QDBusObjectPath>()
                 .path(),
             StatusNotifierItem::menuPath);
    // The icon by name, which the host finds in the folder of themes it is
    // given (here the build tree's), and draws in its panel's colours: a
    // "-symbolic" SVG.
    QCOMPARE(property(StatusNotifierItem::itemPath, itemInterface, QStringLiteral("IconName")).toString(),
             QStringLiteral("tavlo-symbolic"));
    const QString themes = property(StatusNotifierItem::itemPath, itemInterface, QStringLiteral("IconThemePath")).toString();
    QVERIFY(QFile::exists(themes + QStringLiteral("/hicolor/symbolic/apps/tavlo-symbolic.svg")));
    // Hosts that find no icon by that name show the pixmaps.
    IconPixmapList pixmaps;
    // IconPixmap is an array of structs; it is demarshalled through QDBusArgument's operator>>.
    property(StatusNotifierItem::itemPath, itemInterface, QStringLiteral("IconPixmap")).value<QDBusArgument>()
        >> pixmaps;
    QVERIFY(!pixmaps.isEmpty());
    const IconPixmap &pixmap = pixmaps.first();
    // Four bytes per pixel; a 22 × 22 image gives 1936 bytes.
    QCOMPARE(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
    // Network byte order: alpha first.
    QCOMPARE(pixmap.bytes.left(4), QByteArray("\x80\xff\x00\x00", 4));

    // The menu's layout: two entries under the root, with their labels.
    const QDBusMessage layout = callItem(menuInterface, QStringLiteral("GetLayout"),
                                         {0, -1, QStringList()}, StatusNotifierItem::menuPath);
    QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
    MenuLayoutItem root;
    // The reply carries a revision first and the layout second.
    layout.arguments().at(1).value<QDBusArgument>() >> root;
    QStringList labels;
    for (const MenuLayoutItem &entry : root.children)
        labels.append(entry.properties.value(QStringLiteral("label")).toString());
    QCOMPARE(labels, QStringList({QStringLiteral("Open Tavlo"), QStringLiteral("Quit Tavlo")}));

    // A click, with the host's point; the menu's entries.
    QSignalSpy activated(m_tray.get(), &TrayIcon::activated);
    QSignalSpy open(m_tray.get(), &TrayIcon::openRequested);
    QSignalSpy quit(m_tray.get(), &TrayIcon::quitRequested);
    QCOMPARE(callItem(itemInterface, QStringLiteral("Activate"), {1200, 770}).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(activated.size(), 1);
    // The host's coordinates must reach activated unchanged, wrapped in an optional.
    QCOMPARE(activated.first().first().value<std::optional<QPoint>>(), std::optional(QPoint(1200, 770)));
    // Sends an Event with the entry's id, "clicked", a variant 0 and a zero timestamp.
    const auto clicked = [&](int id) {
        return callItem(menuInterface, QStringLiteral("Event"),
                        {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u},
                        StatusNotifierItem::menuPath);
    };
    QCOMPARE(clicked(TrayMenu::Open).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(open.size(), 1);
    QCOMPARE(clicked(TrayMenu::Quit).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(quit.size(), 1);
}

void TestTrayItem::callsOfAnotherUserAreRefused()
{
    // Only root can run a process as another user.
    if (::geteuid() != 0)
        QSKIP("needs root, to call as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        QSKIP("needs setpriv and dbus-send");
    m_tray = std::make_unique<TrayIcon>(QDBusConnection::connectToBus(m_address, QStringLiteral("item")), testIcon(),
                                        QStringLiteral("Tavlo"));
    m_tray->show();
    QTRY_COMPARE(m_watcher->items.size(), 1);
    m_service = m_watcher->items.first();
    QSignalSpy activated(m_tray.get(), &TrayIcon::activated);
    QSignalSpy quit(m_tray.get(), &TrayIcon::quitRequested);

    // dbus-send's typed arguments: the item's Activate at (5, 6), and a click on the Quit entry.
    const QStringList activate{StatusNotifierItem::itemPath, itemInterface + QStringLiteral(".Activate"),
                               QStringLiteral("int32:5"), QStringLiteral("int32:6")};
    const QStringList quitClick{StatusNotifierItem::menuPath, menuInterface + QStringLiteral(".Event"),
                                QStringLiteral("int32:%1").arg(TrayMenu::Quit), QStringLiteral("string:clicked"),
                                QStringLiteral("variant:int32:0"), QStringLiteral("uint32:0")};
    for (const QStringList &call : {activate, quitClick}) {
        // Each call, made as uid 65534, must exit non-zero with an AccessDenied error in stderr.
        const auto [code, error] = send(65534, call);
        QVERIFY2(code != 0, qPrintable(call.join(u' ')));
        QVERIFY2(error.contains(QStringLiteral("AccessDenied")), qPrintable(error));
    }
    // Leaves 100 ms for a signal that should not come.
    QTest::qWait(100);
    QCOMPARE(activated.size(), 0);
    QCOMPARE(quit.size(), 0);

    // The same calls of our own user are obeyed: it is the user that counts.
    QCOMPARE(send(::geteuid(), activate).first, 0);
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(send(::geteuid(), quitClick).first, 0);
    QTRY_COMPARE(quit.size(), 1);
}

void TestTrayItem::watcherWithoutAHost()
{
    // Set before the item exists, so the property reads false from the item's first look.
    m_watcher->setHost(false);
    m_tray = std::make_unique<TrayIcon>(QDBusConnection::connectToBus(m_address, QStringLiteral("item")), testIcon(),
                                        QStringLiteral("Tavlo"));
    m_tray->show();
    // Nothing would show the item: an XEmbed icon until a host comes.
    QTRY_COMPARE(m_tray->kind(), TrayIcon::Kind::XEmbed);
    // The item still registers with the watcher while it shows as an XEmbed icon.
    QCOMPARE(m_watcher->items.size(), 1);
    // Turning the host on emits StatusNotifierHostRegistered, after which the kind must switch
    // back.
    m_watcher->setHost(true);
    QTRY_COMPARE(m_tray->kind(), TrayIcon::Kind::StatusNotifier);
}

void TestTrayItem::droppedItemRegistersAgain()
{
    m_tray = std::make_unique<TrayIcon>(QDBusConnection::connectToBus(m_address, QStringLiteral("item")), testIcon(),
                                        QStringLiteral("Tavlo"));
    m_tray->show();
    QTRY_COMPARE(m_watcher->items.size(), 1);
    const QString service = m_watcher->items.first();
    // Someone else's item going does not concern us; ours going does, in
    // either of the forms watchers use.
    emit m_watcher->StatusNotifierItemUnregistered(QStringLiteral(":1.99/StatusNotifierItem"));
    QTest::qWait(1500);
    QCOMPARE(m_watcher->items.size(), 1);
    // The bare unique name, the name followed by the path, and the name, '@' and the path: each
    // must bring exactly one new registration from the same connection.
    emit m_watcher->StatusNotifierItemUnregistered(service);
    QTRY_COMPARE(m_watcher->items.size(), 2);
    QCOMPARE(m_watcher->items.last(), service);
    emit m_watcher->StatusNotifierItemUnregistered(service + StatusNotifierItem::itemPath);
    QTRY_COMPARE(m_watcher->items.size(), 3);
    emit m_watcher->StatusNotifierItemUnregistered(service + u'@' + StatusNotifierItem::itemPath);
    QTRY_COMPARE(m_watcher->items.size(), 4);
}

// Builds a GUI application object, which QPixmap needs for the test icon.
QTEST_MAIN(TestTrayItem)
#include "tst_trayitem.moc"
