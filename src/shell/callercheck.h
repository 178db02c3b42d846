#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

// Calls on our tray item and menu come from whoever is on the session bus.
// A bus may let other users in; their calls must not open or quit Tavlo.
// Asks the bus who owns the calling connection (without waiting for the
// answer) and runs the action only for our own user, while context lives.
// With answer, the call (whose reply the callee has delayed) is answered
// then: an empty reply, or an access-denied error. A caller that has left
// the bus before it could be asked about is not obeyed.
void whenCallerIsOwnUser(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                         std::function<void()> action, bool answer = true);
// The same check for a callee that answers by itself: decided gets whether
// the caller is of this user, while context lives.
void checkCallerUser(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                     std::function<void(bool ours)> decided);
