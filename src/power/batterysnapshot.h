/*
 * Carries one reading of battery figures from the reader to QML as a value type. Optional figures
 * are exposed through read-only QVariant properties, while the flags are plain members.
 */
#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One consistent set of battery figures. An absent value is one that no
// source gave; QML sees it as undefined.
struct BatterySnapshot
{
    Q_GADGET
    QML_VALUE_TYPE(batterySnapshot)
    Q_PROPERTY(bool isPresent MEMBER isPresent)
    Q_PROPERTY(QVariant chargePercent READ chargePercentValue)
    Q_PROPERTY(QVariant healthPercent READ healthPercentValue)
    Q_PROPERTY(QVariant cycleCount READ cycleCountValue)
    Q_PROPERTY(QVariant temperatureCelsius READ temperatureCelsiusValue)
    Q_PROPERTY(QVariant powerWatts READ powerWattsValue)
    Q_PROPERTY(bool isCharging MEMBER isCharging)
    Q_PROPERTY(bool isPluggedIn MEMBER isPluggedIn)

public:
    bool isPresent = false;
    std::optional<int> chargePercent;
    std::optional<int> healthPercent;
    std::optional<int> cycleCount;
    std::optional<double> temperatureCelsius;
    std::optional<double> powerWatts;
    bool isCharging = false;
    bool isPluggedIn = false;

    // Compares every member, the optionals included, so two snapshots differ when either has a
    // figure the other lacks.
    bool operator==(const BatterySnapshot &) const = default;

private:
    template<typename T>
    static QVariant value(const std::optional<T> &v) { return v ? QVariant::fromValue(*v) : QVariant(); }
    QVariant chargePercentValue() const { return value(chargePercent); }
    QVariant healthPercentValue() const { return value(healthPercent); }
    QVariant cycleCountValue() const { return value(cycleCount); }
    QVariant temperatureCelsiusValue() const { return value(temperatureCelsius); }
    QVariant powerWattsValue() const { return value(powerWatts); }
};
