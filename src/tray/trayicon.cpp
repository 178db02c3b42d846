#include "trayicon.h"

#include "statusnotifieritem.h"
#include "hostpoint.h"
#include "trayimage.h"
#include "traymenu.h"
#include "platform/logging.h"
#include "platform/traycolors.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

TrayIcon::TrayIcon(const QDBusConnection &bus, const QIcon &icon, const QString &toolTip, QObject *parent)
    : QObject(parent), m_bus(bus), m_icon(icon), m_toolTip(toolTip), m_menu(std::make_unique<QMenu>())
{
    m_menu->addAction(QStringLiteral("Open Tavlo"), this, &TrayIcon::openRequested);
    m_menu->addAction(QStringLiteral("Quit Tavlo"), this, &TrayIcon::quitRequested);
    // The tray embeds the icon some time after it is shown, and may paint
    // its background later still: its colours are read for a while.
    constexpr int embeddingCheckMs = 250;
    m_embedding.setInterval(embeddingCheckMs);
    connect(&m_embedding, &QTimer::timeout, this, [this] {
        constexpr int tries = 40;
        fitToTray();
        if (++m_embeddingTries >= tries)
            m_embedding.stop();
    });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setIconName(const QString &name, const QString &themePath)
{
    m_iconName = name;
    m_themePath = themePath;
}

void TrayIcon::setInkedIcon(std::function<QIcon(const QColor &ink)> make)
{
    m_inked = std::move(make);
}

void TrayIcon::fitToTray()
{
    if (m_kind != Kind::XEmbed || !m_xembed || !m_inked)
        return;
    const QRect place = m_xembed->geometry();
    if (!place.isValid() || place.isEmpty())
        return; // not embedded yet
    const TrayColors colors = trayColors(place);
    const QColor ink = trayInk(colors);
    if (!ink.isValid() || ink == m_ink)
        return;
    const auto name = [](const std::optional<QColor> &c) { return c ? c->name() : QStringLiteral("unknown"); };
    qCInfo(lcShell).noquote() << "the tray's foreground" << name(colors.foreground) << "and background"
                              << name(colors.background) << "give the icon the ink" << ink.name();
    m_ink = ink;
    m_xembed->setIcon(m_inked(ink));
}

void TrayIcon::show()
{
    if (m_kind != Kind::None)
        return;
    if (!m_bus.isConnected()) {
        useXEmbed();
        return;
    }
    m_watcher = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                if (owner.isEmpty())
                    useXEmbed();
                else
                    useStatusNotifier(); // a new watcher knows nothing of us
            });
    // A watcher can run with no host to show its items (kded without a
    // Plasma panel): the icon then stays an XEmbed one until a host comes.
    m_bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(hostRegistered()));
    m_bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierItemUnregistered"), this,
                  SLOT(itemUnregistered(QString)));
    // The bus itself answers this, never the watcher.
    const QDBusConnectionInterface *bus = m_bus.interface();
    if (bus && bus->isServiceRegistered(watcherService))
        useStatusNotifier();
    else
        useXEmbed();
}

void TrayIcon::useStatusNotifier()
{
    // Qt must not be asked about the tray while a watcher runs: it would
    // make its own item, and ask the watcher with a blocking call.
    m_xembed.reset();
    if (!m_item) {
        m_item = std::make_unique<StatusNotifierItem>(m_bus, m_icon, m_toolTip);
        m_item->setIconName(m_iconName, m_themePath);
        connect(m_item.get(), &StatusNotifierItem::activated, this,
                [this](const QPoint &at) { emit activated(at.isNull() ? std::nullopt : std::optional(at)); });
        // Middle click: the same as a click, for hosts that send it (GNOME's
        // extension).
        connect(m_item.get(), &StatusNotifierItem::secondaryActivated, this,
                [this](const QPoint &at) { emit activated(at.isNull() ? std::nullopt : std::optional(at)); });
        connect(m_item.get(), &StatusNotifierItem::contextMenuRequested, this, [this](const QPoint &at) {
            // Hosts that show the dbusmenu themselves never call this.
            m_menu->popup(logicalFromHost(at, scaledScreens()));
        });
        connect(&m_item->menu(), &TrayMenu::triggered, this, [this](TrayMenu::Entry entry) {
            if (entry == TrayMenu::Open)
                emit openRequested();
            else if (entry == TrayMenu::Quit)
                emit quitRequested();
        });
    }
    m_item->registerWithWatcher();
    setKind(Kind::StatusNotifier);
    askForHost();
}

void TrayIcon::askForHost()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        // A watcher that doesn't say is taken to have a host, as before.
        if (reply.isValid() && !reply.value().variant().toBool() && m_kind == Kind::StatusNotifier)
            useXEmbed();
    });
}

void TrayIcon::itemUnregistered(const QString &id)
{
    // GNOME's extension drops an item whose properties it failed to read
    // (seen when the shell is busy) while Tavlo still runs: ask again, a
    // few times.
    constexpr int maxRetries = 5;
    if (m_kind != Kind::StatusNotifier || !m_item || m_reRegistrations >= maxRetries || !m_item->isNamedBy(id))
        return;
    ++m_reRegistrations;
    qCInfo(lcShell).noquote() << "the tray dropped the icon; registering it again";
    QTimer::singleShot(1000, this, [this] {
        if (m_kind == Kind::StatusNotifier && m_item)
            m_item->registerWithWatcher();
    });
}

void TrayIcon::hostRegistered()
{
    if (m_kind != Kind::XEmbed || !m_item)
        return;
    // The watcher already holds our item: the host shows it from now on.
    m_xembed.reset();
    setKind(Kind::StatusNotifier);
}

void TrayIcon::useXEmbed()
{
    if (!m_xembed) {
        m_xembed = std::make_unique<QSystemTrayIcon>(m_icon);
        m_ink = QColor();
        m_xembed->setToolTip(m_toolTip);
        m_xembed->setContextMenu(m_menu.get());
        connect(m_xembed.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The desktop's theme may have changed since.
            fitToTray();
            if (reason == QSystemTrayIcon::Trigger)
                emit activated(std::nullopt);
        });
    }
    // Shown even without a tray host: it appears once one starts.
    m_xembed->show();
    setKind(Kind::XEmbed);
    m_embeddingTries = 0;
    m_embedding.start();
}

void TrayIcon::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit kindChanged(kind);
}

bool TrayIcon::hostPresent() const
{
    switch (m_kind) {
    case Kind::StatusNotifier:
        return true;
    case Kind::XEmbed:
        return QSystemTrayIcon::isSystemTrayAvailable();
    case Kind::None:
        break;
    }
    return false;
}

QRect TrayIcon::iconGeometry() const
{
    return m_kind == Kind::XEmbed && m_xembed ? m_xembed->geometry() : QRect();
}
