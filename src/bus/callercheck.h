#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>

// Whether a call comes from a connection of this user: asks the bus who owns
// the calling connection, without waiting for the answer; decided gets it
// while context lives. A caller that has left the bus before it could be
// asked about is not of this user. A refusal is logged through
// RefusalLog::shared(). BusObject is what calls this.
void checkCallerUser(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                     std::function<void(bool ours)> decided);

// The log of refused calls, which another user must not be able to fill: a
// line for the first refusal of each caller (a connection's unique name),
// for so many new callers a window; the rest are counted, and the count is
// logged once as the window ends. A window opens with the first refusal
// after the last one closed.
class RefusalLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int newCallersPerWindow = 10;

    explicit RefusalLog(std::chrono::milliseconds window = std::chrono::minutes(1), QObject *parent = nullptr);

    // what: the interface and method called.
    void refused(const QString &caller, const QString &what);

    // The one for the whole program, made on first use in the GUI thread.
    static RefusalLog &shared();

private:
    void closeWindow();

    QTimer m_window;
    // Callers with a line of their own, forgotten when there are too many.
    QSet<QString> m_logged;
    int m_newCallers = 0;
    int m_unlogged = 0;
};
