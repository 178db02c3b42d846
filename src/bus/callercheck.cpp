/*
 * Decides whether a D-Bus caller runs as this process's effective user by asking the bus for the
 * connection's Unix user, then passes the verdict to a callback on the given context. Refusals go
 * to a shared RefusalLog, which logs the first refusal of each caller for a limited number of new
 * callers per window, counts the rest and sums them up when the window closes.
 */
#include "callercheck.h"

#include "platform/logging.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace {
// Enough to tell the callers of a flood apart, little memory however long it goes on.
constexpr qsizetype rememberedCallers = 1024;
} // namespace

RefusalLog::RefusalLog(std::chrono::milliseconds window, QObject *parent) : QObject(parent)
{
    m_window.setSingleShot(true);
    m_window.setInterval(window);
    connect(&m_window, &QTimer::timeout, this, &RefusalLog::closeWindow);
}

RefusalLog &RefusalLog::shared()
{
    // Never deleted: it may be asked until the last event is handled.
    static RefusalLog *log = new RefusalLog;
    return *log;
}

void RefusalLog::refused(const QString &caller, const QString &what)
{
    // The window opens at the first refusal after a quiet spell and later ones do not restart it,
    // so the summary comes a fixed time after that first refusal.
    if (!m_window.isActive())
        m_window.start();
    if (m_newCallers < newCallersPerWindow && !m_logged.contains(caller)) {
        // A full set is emptied whole, so a caller seen long ago may be logged again.
        if (m_logged.size() >= rememberedCallers)
            m_logged.clear();
        m_logged.insert(caller);
        ++m_newCallers;
        qCWarning(lcShell).noquote() << "refused" << what << "from" << (caller.isEmpty() ? QStringLiteral("a peer") : caller)
                                     << "which is not of this user; its further refusals are only counted";
        return;
    }
    ++m_unlogged;
}

void RefusalLog::closeWindow()
{
    if (m_unlogged > 0)
        qCWarning(lcShell).noquote() << "refused" << m_unlogged << "more calls from callers not of this user";
    m_newCallers = 0;
    m_unlogged = 0;
}

void checkCallerUser(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                     std::function<void(bool ours)> decided)
{
    const auto refuse = [call] {
        const QString what = call.interface().isEmpty() ? call.member() : call.interface() + u'.' + call.member();
        RefusalLog::shared().refused(call.service(), what);
    };
    // Signals, replies and messages without a sender name cannot be asked about, so they are
    // refused without a round trip to the bus.
    if (call.type() != QDBusMessage::MethodCallMessage || call.service().isEmpty()) {
        refuse();
        return decided(false);
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixUser"));
    ask << call.service();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, refuse, decided = std::move(decided)] {
                         watcher->deleteLater();
                         const QDBusPendingReply<uint> reply = *watcher;
                         // A failed reply, for example because the caller has already left the
                         // bus, counts as not ours.
                         const bool ours = reply.isValid() && reply.value() == ::geteuid();
                         if (!ours)
                             refuse();
                         decided(ours);
                     });
}
