#pragma once

#include "platform/sessionevents.h"

#include <QDBusConnection>

// The session's lock and sleep as logind and the screen savers announce
// them: the login manager's PrepareForSleep(true), our session's Lock and
// the ActiveChanged(true) of the freedesktop, GNOME, Xfce and KDE screen
// savers; the wake-up as PrepareForSleep(false) and ActiveChanged(false). Nothing is waited for: our session's path is asked for without
// blocking, and signals simply come in.
class LogindSessionEvents : public SessionEvents
{
    Q_OBJECT
public:
    LogindSessionEvents(QDBusConnection system, QDBusConnection session, QObject *parent = nullptr);

private slots:
    void prepareForSleep(bool start);
    void lock();
    void activeChanged(bool active);

private:
    void watchSession(const QString &path);

    QDBusConnection m_system;
    QDBusConnection m_session;
};
