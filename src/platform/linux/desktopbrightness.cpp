/*
 * Tracks whether GNOME's power settings daemon or KDE's power management holds its name on the
 * session bus, and passes their brightness announcements on as changed() while watching is on. The
 * constructor asks the bus once per service, without blocking, whether the name has an owner. A
 * service watcher then reports owners coming and going. Both paths feed setPresent, which keeps
 * the set of present services and emits announcesChanged only when announces() flips. setWatching
 * subscribes to or drops the two bus signals.
 */
#include "desktopbrightness.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {
const QString gnomeService = QStringLiteral("org.gnome.SettingsDaemon.Power");
const QString gnomePath = QStringLiteral("/org/gnome/SettingsDaemon/Power");
const QString gnomeScreen = QStringLiteral("org.gnome.SettingsDaemon.Power.Screen");
const QString kdeService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString kdePath = QStringLiteral("/org/kde/Solid/PowerManagement/Actions/BrightnessControl");
const QString kdeInterface = QStringLiteral("org.kde.Solid.PowerManagement.Actions.BrightnessControl");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

DesktopBrightness::DesktopBrightness(QDBusConnection session, QObject *parent)
    : BacklightEvents(parent),
      m_bus(std::move(session)),
      m_watcher(new QDBusServiceWatcher(this))
{
    // Without a connection nothing is watched, announces() stays false and setWatching does
    // nothing.
    if (!m_bus.isConnected())
        return;
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    for (const QString &service : {gnomeService, kdeService}) {
        m_watcher->addWatchedService(service);
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("NameHasOwner"));
        ask << service;
        auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, service] {
            // The watcher is deleted later because deleting it inside its own finished signal is
            // not allowed.
            pending->deleteLater();
            const QDBusPendingReply<bool> reply = *pending;
            // Only a true answer acts, so a late "no owner" reply cannot undo a presence the
            // service watcher already reported.
            if (reply.isValid() && reply.value())
                setPresent(service, true);
        });
    }
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &service, const QString &, const QString &owner) {
                // An empty new owner means the service left the bus.
                setPresent(service, !owner.isEmpty());
            });
}

void DesktopBrightness::setPresent(const QString &service, bool present)
{
    const bool before = announces();
    if (present)
        m_present.insert(service);
    else
        m_present.remove(service);
    // Example: with GNOME present, KDE arriving leaves announces() true both before and after, so
    // nothing is emitted.
    if (announces() != before)
        emit announcesChanged();
}

void DesktopBrightness::setWatching(bool on)
{
    // Repeating the same value returns here, so the bus signals are never connected twice or
    // disconnected when not connected.
    if (on == m_watching || !m_bus.isConnected())
        return;
    m_watching = on;
    if (on) {
        m_bus.connect(gnomeService, gnomePath, properties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(gnomePropertiesChanged(QString, QVariantMap, QStringList)));
        m_bus.connect(kdeService, kdePath, kdeInterface, QStringLiteral("brightnessChanged"), this,
                      SLOT(kdeBrightnessChanged()));
    } else {
        m_bus.disconnect(gnomeService, gnomePath, properties, QStringLiteral("PropertiesChanged"), this,
                         SLOT(gnomePropertiesChanged(QString, QVariantMap, QStringList)));
        m_bus.disconnect(kdeService, kdePath, kdeInterface, QStringLiteral("brightnessChanged"), this,
                         SLOT(kdeBrightnessChanged()));
    }
}

void DesktopBrightness::gnomePropertiesChanged(const QString &interface, const QVariantMap &changed,
                                               const QStringList &invalidated)
{
    // The Properties signal covers every interface at that path, so only the Screen interface's
    // Brightness counts.
    if (interface == gnomeScreen
        && (changed.contains(QStringLiteral("Brightness")) || invalidated.contains(QStringLiteral("Brightness"))))
        emit this->changed();
}

void DesktopBrightness::kdeBrightnessChanged()
{
    emit changed();
}
