#include "callercheck.h"

#include "platform/logging.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

void whenCallerIsOwnUser(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                         std::function<void()> action, bool answer)
{
    if (call.type() != QDBusMessage::MethodCallMessage || call.service().isEmpty())
        return;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixUser"));
    ask << call.service();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, bus, call, answer, action = std::move(action)] {
                         watcher->deleteLater();
                         const QDBusPendingReply<uint> reply = *watcher;
                         const bool ours = reply.isValid() && reply.value() == ::geteuid();
                         if (ours) {
                             action();
                         } else {
                             qCWarning(lcShell).noquote()
                                 << "ignored a tray call from" << call.service() << "which is not of this user";
                         }
                         if (answer && call.isReplyRequired())
                             bus.send(ours ? call.createReply()
                                           : call.createErrorReply(QDBusError::AccessDenied,
                                                                   QStringLiteral("not a caller of this user")));
                     });
}
