#pragma once

#include <QObject>

// What the desktop session is about to do that a keyboard grab of ours would
// stand in the way of (a screen locker needs the keyboard for itself), and
// when the monitors come back on.
class SessionEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The session is being locked, the screen saver has come on, or the
    // machine is about to sleep.
    void lockingOrSleeping();
    // The machine resumed from sleep, or the screen saver went off: monitors
    // that slept are on again, some at a level of their own.
    void awoke();
};
