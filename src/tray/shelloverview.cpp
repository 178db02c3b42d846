/*
 * Sends GNOME Shell a one-way D-Bus Properties.Set that turns OverviewActive off, and awaits no
 * reply.
 */
#include "shelloverview.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

void leaveShellOverview(const QDBusConnection &bus)
{
    const QString shell = QStringLiteral("org.gnome.Shell");
    QDBusMessage set = QDBusMessage::createMethodCall(shell, QStringLiteral("/org/gnome/Shell"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << shell << QStringLiteral("OverviewActive") << QVariant::fromValue(QDBusVariant(false));
    // With autostart off, the bus starts no service to receive the call when none is running.
    set.setAutoStartService(false);
    // Leaving an overview that isn't showing changes nothing.
    QDBusConnection(bus).send(set);
}
