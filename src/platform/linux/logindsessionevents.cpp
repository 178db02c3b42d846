/*
 * Turns logind and screen-saver D-Bus signals into two signals, lockingOrSleeping and awoke. On
 * the system bus it listens for the manager's PrepareForSleep and asks, without blocking, for this
 * session's object path; once the reply arrives it also listens for that session's Lock. On the
 * session bus it listens for ActiveChanged at every address in the screen-saver table. A bus that
 * is not connected is skipped, and its signals are simply never heard.
 */
#include "logindsessionevents.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");

// One D-Bus address of a screen saver's ActiveChanged signal; the same interface can be published
// under more than one path.
struct ScreenSaver
{
    const char *service;
    const char *path;
    const char *interface;
};

// Every entry is subscribed to; a name that no running service owns simply never delivers a
// signal.
constexpr ScreenSaver screenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
};

} // namespace

LogindSessionEvents::LogindSessionEvents(QDBusConnection system, QDBusConnection session, QObject *parent)
    : SessionEvents(parent), m_system(std::move(system)), m_session(std::move(session))
{
    if (m_system.isConnected()) {
        m_system.connect(login1, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        // "auto" is the session this process runs in, or the user's display session.
        QDBusMessage ask = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                                          QStringLiteral("GetSession"));
        ask << QStringLiteral("auto");
        // The watcher is parented to this object, so it goes with it if no reply ever arrives;
        // once the reply comes it deletes itself.
        auto *call = new QDBusPendingCallWatcher(m_system.asyncCall(ask), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
            const QDBusPendingReply<QDBusObjectPath> reply = *call;
            // On an error no session Lock is heard, but sleep and screen-saver signals still
            // arrive.
            if (!reply.isError())
                watchSession(reply.value().path());
            call->deleteLater();
        });
    }
    if (m_session.isConnected()) {
        for (const ScreenSaver &saver : screenSavers)
            m_session.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                              QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"), this,
                              SLOT(activeChanged(bool)));
    }
}

void LogindSessionEvents::watchSession(const QString &path)
{
    m_system.connect(login1, path, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), this,
                     SLOT(lock()));
}

void LogindSessionEvents::prepareForSleep(bool start)
{
    // PrepareForSleep(true) comes before suspend and PrepareForSleep(false) after resume.
    if (start)
        emit lockingOrSleeping();
    else
        emit awoke();
}

void LogindSessionEvents::lock()
{
    emit lockingOrSleeping();
}

void LogindSessionEvents::activeChanged(bool active)
{
    // A screen saver turning active counts as locking; turning inactive counts as waking.
    if (active)
        emit lockingOrSleeping();
    else
        emit awoke();
}
