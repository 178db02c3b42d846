/*
 * Asks the bus daemon, without blocking, for the Unix user behind a caller's connection and
 * compares it with this process's effective user. checkCallerUser hands the verdict to a callback.
 * whenCallerIsOwnUser builds on it: it runs the action only for our own user and, if asked to,
 * sends the delayed reply or an access-denied error.
 */
#include "callercheck.h"

#include "platform/logging.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

void checkCallerUser(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                     std::function<void(bool ours)> decided)
{
    // A message that is not a method call, or has no sender, cannot be looked up; it counts as not
    // ours, decided at once.
    if (call.type() != QDBusMessage::MethodCallMessage || call.service().isEmpty())
        return decided(false);
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixUser"));
    ask << call.service();
    // The watcher is a child of context: if context goes before the answer arrives, the lambda
    // goes with it and decided is never called.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, decided = std::move(decided)] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // An error reply, for example because the caller has left the bus, counts as not ours.
        decided(reply.isValid() && reply.value() == ::geteuid());
    });
}

void whenCallerIsOwnUser(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                         std::function<void()> action, bool answer)
{
    // Unlike checkCallerUser, such a message gets neither the action nor a reply.
    if (call.type() != QDBusMessage::MethodCallMessage || call.service().isEmpty())
        return;
    checkCallerUser(bus, call, context, [bus, call, answer, action = std::move(action)](bool ours) {
        if (ours) {
            action();
        } else {
            qCWarning(lcShell).noquote() << "ignored a tray call from" << call.service()
                                         << "which is not of this user";
        }
        // The reply is sent only after the verdict, so the callee must have delayed its own. With
        // answer false, nothing is sent here.
        if (answer && call.isReplyRequired())
            bus.send(ours ? call.createReply()
                          : call.createErrorReply(QDBusError::AccessDenied,
                                                  QStringLiteral("not a caller of this user")));
    });
}
