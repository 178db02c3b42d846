#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// The power sources and the battery controller, in the keys and units the
// battery reader expects (see BatteryReader). A backend maps its own figures
// onto them. The three battery reads are made on the battery thread.
class PowerSources : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // One description per power source, in order; an absent entry is a
    // source without a description. Nothing when there is no source list.
    virtual std::optional<QList<std::optional<QVariantMap>>> powerSourceDescriptions() = 0;
    // The battery controller's properties; empty when there is none.
    virtual QVariantMap smartBatteryProperties() = 0;
    // The system's own battery-health figure in percent, where it keeps one.
    virtual std::optional<int> systemHealthPercent() = 0;
    // The type of the source now providing power ("AC Power", "Battery
    // Power"), nothing when unknown. Main thread.
    virtual std::optional<QString> providingPowerSourceType() = 0;

signals:
    // A power source changed; may come several times for one change.
    void changed();
};
