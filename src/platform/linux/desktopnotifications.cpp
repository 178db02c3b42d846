/*
 * Sends a desktop notification as a Notify call on the given bus, without waiting for the reply.
 */
#include "desktopnotifications.h"

#include "platform/logging.h"

#include <QDBusMessage>
#include <QVariantMap>

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : m_bus(std::move(bus)) {}

void DesktopNotifications::notify(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments: app name, 0 to replace no earlier notice, icon, summary, body, no
    // actions, no hints, and -1 for the server's default timeout.
    call << QStringLiteral("Tavlo") << uint(0) << QStringLiteral("tavlo") << summary << body
         << QStringList() << QVariantMap() << int(-1);
    call.setAutoStartService(true);
    // A failure here means the message was not queued at all.
    if (!m_bus.send(call))
        qCInfo(lcPower) << "no notification could be sent";
}
