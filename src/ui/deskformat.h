#pragma once

#include "power/batterysnapshot.h"
#include "power/keepawakescope.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Desk tab's texts made from model values.
class DeskFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "until turned off" without an end, else "m:ss left", never below 0:00.
    Q_INVOKABLE static QString remaining(const QDateTime &expiresAt, const QDateTime &at);
    // The manual status line: "Active — ", the time left or the process
    // waited for (pid 0: none), and what is held unless it is the screen.
    Q_INVOKABLE static QString activeStatus(const QDateTime &expiresAt, const QDateTime &at, qint64 pid,
                                            const QString &process, KeepAwakeScope::Scope held);
    // The automatic one: "Auto — ", the reasons, and what is held unless it is the screen.
    Q_INVOKABLE static QString autoStatus(const QString &reason, KeepAwakeScope::Scope held);
    // A scope's name in the menu and the status lines, and what it does.
    Q_INVOKABLE static QString scopeName(KeepAwakeScope::Scope scope);
    Q_INVOKABLE static QString scopeDescription(KeepAwakeScope::Scope scope);
    // Why less than asked for is held; empty when all of it is.
    Q_INVOKABLE static QString fallbackNote(KeepAwakeScope::Scope asked, KeepAwakeScope::Scope held, bool lowBattery);
    // "Charging · 87%", "64%", or nothing without a charge figure.
    Q_INVOKABLE static QString charge(const BatterySnapshot &snapshot);
    // The four figures of the battery card; "—" where a value is absent.
    Q_INVOKABLE static QString health(const BatterySnapshot &snapshot);
    Q_INVOKABLE static QString cycles(const BatterySnapshot &snapshot);
    Q_INVOKABLE static QString power(const BatterySnapshot &snapshot);
    Q_INVOKABLE static QString temperature(const BatterySnapshot &snapshot);
};
