#pragma once

#include "power/batterysnapshot.h"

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
    // "Charging · 87%", "64%", or nothing without a charge figure.
    Q_INVOKABLE static QString charge(const BatterySnapshot &snapshot);
    // The four figures of the battery card; "—" where a value is absent.
    Q_INVOKABLE static QString health(const BatterySnapshot &snapshot);
    Q_INVOKABLE static QString cycles(const BatterySnapshot &snapshot);
    Q_INVOKABLE static QString power(const BatterySnapshot &snapshot);
    Q_INVOKABLE static QString temperature(const BatterySnapshot &snapshot);
};
