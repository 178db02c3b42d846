#pragma once

#include "platform/notifications.h"

#include <QDBusConnection>

// org.freedesktop.Notifications on the session bus. The notice is sent
// without waiting for an answer; where no notification server runs, the bus
// answers with an error that nobody waits for.
class DesktopNotifications : public Notifications
{
public:
    explicit DesktopNotifications(QDBusConnection bus);
    void notify(const QString &summary, const QString &body) override;

private:
    QDBusConnection m_bus;
};
