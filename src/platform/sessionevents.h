#pragma once

#include <QObject>

// What the desktop session is about to do that a keyboard grab of ours would
// stand in the way of: a screen locker needs the keyboard for itself.
class SessionEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The session is being locked, the screen saver has come on, or the
    // machine is about to sleep.
    void lockingOrSleeping();
};
