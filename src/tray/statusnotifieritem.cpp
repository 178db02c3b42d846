/*
 * Exports the tray icon as a StatusNotifierItem object on the session bus, with its menu at a
 * second path, and asks the watcher to show it. The constructor turns the icon into pixmaps once
 * and creates the adaptor that serves the properties and receives host calls.
 * registerWithWatcher() calls publish() first, so the objects and our own bus name exist before
 * the watcher hears of the item. Host clicks go from the adaptor's slots to activate() and its
 * siblings, which clamp the point and hand the answer to answerLater. The destructor unregisters
 * only what publish() registered.
 */
#include "statusnotifieritem.h"

#include "platform/logging.h"
#include "traymenu.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QtEndian>

#include <unistd.h>


namespace {

// Each available size becomes one IconPixmap, and every pixel is written as a big-endian 32-bit
// word, so the bytes are always A, R, G, B whatever the machine's byte order. An icon with no
// available sizes gives an empty list.
IconPixmapList pixmapsOf(const QIcon &icon)
{
    IconPixmapList list;
    for (const QSize &size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        IconPixmap pixmap{image.width(), image.height(), QByteArray()};
        // The size is computed in qsizetype so that large images don't overflow int; a 22×22 image
        // takes 22 * 22 * 4 = 1936 bytes, which the two loops fill exactly.
        pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        list.append(pixmap);
    }
    return list;
}

// A host's point is an X coordinate at most; anything beyond is clamped
// before it reaches the placement arithmetic.
int coordinate(int value)
{
    // For example, 40000 becomes 32767 and -70000 becomes -32768; points inside the range pass
    // unchanged.
    return std::clamp(value, -32768, 32767);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(const QDBusConnection &bus, const QIcon &icon, const QString &toolTip,
                                       QObject *parent)
    : BusObject(bus, parent),
      m_menu(new TrayMenu(bus, this)),
      m_pixmaps(pixmapsOf(icon)),
      m_toolTip(toolTip)
{
    // The types are registered before the adaptor exists, so its IconPixmapList and ToolTip
    // properties can be marshalled once they are exported.
    registerTrayDBusTypes();
    // The adaptor is a child of the item and is deleted with it; publish() exports it through
    // ExportAdaptors.
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // An item that was never published has nothing on the bus to remove.
    if (!m_published)
        return;
    bus().unregisterObject(itemPath);
    bus().unregisterObject(menuPath);
    if (!m_service.isEmpty())
        bus().unregisterService(m_service);
}

bool StatusNotifierItem::publish()
{
    // A second call keeps the paths and the name taken by the first.
    if (m_published)
        return true;
    if (!bus().isConnected())
        return false;
    QDBusConnection connection = bus();
    if (!connection.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)
        || !connection.registerObject(menuPath, m_menu, QDBusConnection::ExportAdaptors)) {
        // If the menu path was refused, the item path registered just before is taken back, so a
        // failed publish leaves neither object exported.
        connection.unregisterObject(itemPath);
        return false;
    }
    // The counter gives two items in one process distinct names: with pid 4242 the first is
    // "org.kde.StatusNotifierItem-4242-1" and the next ends in "-2".
    static int instance = 0;
    const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++instance);
    // A refused name doesn't fail publish(): the watcher is given the path, which it pairs with
    // our unique name.
    m_service = connection.registerService(name) ? name : QString();
    m_published = true;
    return true;
}

void StatusNotifierItem::registerWithWatcher()
{
    if (!publish()) {
        emit registered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisterStatusNotifierItem"));
    // The path form: the watcher pairs it with our unique name. GNOME's AppIndicator extension
    // also watches a well-known name it is given, and that watch, firing after it has read our
    // properties, wipes Id and Menu from its cache and then drops the item on a busy machine.
    call << itemPath;
    // The call is asynchronous so the event loop never waits on the watcher; the pending watcher
    // deletes itself once the answer is in.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            qCWarning(lcShell).noquote() << "the tray watcher refused the icon:" << watcher->error().message();
        emit registered(!watcher->isError());
    });
}

void StatusNotifierItem::setIconName(const QString &name, const QString &themePath)
{
    m_iconName = name;
    m_themePath = themePath;
}

bool StatusNotifierItem::isNamedBy(const QString &id) const
{
    // An empty name is skipped, since an empty name plus "/" would match any id that starts with a
    // slash. With the unique name ":1.42", the ids ":1.42", ":1.42/StatusNotifierItem" and
    // ":1.42@/StatusNotifierItem" match, but ":1.420" doesn't, because the rest must start with
    // '/' or '@'.
    for (const QString &name : {bus().baseService(), m_service}) {
        if (!name.isEmpty()
            && (id == name || id.startsWith(name + u'/') || id.startsWith(name + u'@')))
            return true;
    }
    return false;
}

ToolTip StatusNotifierItem::toolTip() const
{
    // Only the title is filled in; the icon name, the image and the description stay empty.
    return {QString(), {}, m_toolTip, QString()};
}

void StatusNotifierItem::activate(int x, int y)
{
    // The point is clamped now and captured by value, and the signal is emitted before the reply
    // goes back.
    answerLater([this, at = QPoint(coordinate(x), coordinate(y))](const BusCall &call) {
        emit activated(at);
        call.reply();
    });
}

void StatusNotifierItem::secondaryActivate(int x, int y)
{
    answerLater([this, at = QPoint(coordinate(x), coordinate(y))](const BusCall &call) {
        emit secondaryActivated(at);
        call.reply();
    });
}

void StatusNotifierItem::contextMenu(int x, int y)
{
    answerLater([this, at = QPoint(coordinate(x), coordinate(y))](const BusCall &call) {
        emit contextMenuRequested(at);
        call.reply();
    });
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem *item)
    : QDBusAbstractAdaptor(item), m_item(item)
{
    // With this off, the item's own signals are not relayed onto the bus.
    setAutoRelaySignals(false);
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_item->activate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    m_item->secondaryActivate(x, y);
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    m_item->contextMenu(x, y);
}

// These are accepted and ignored, so a host that calls them still gets an empty reply.
void StatusNotifierItemAdaptor::Scroll(int, const QString &) {}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString &) {}
