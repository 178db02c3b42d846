#pragma once

#include "platform/powersources.h"

#include <QStringList>

// Power sources from <root>/sys/class/power_supply: batteries of the system
// (not those of a mouse or a phone, scope Device) and the adapters (Mains,
// USB) that say whether external power is connected.
class SysfsPowerSources : public PowerSources
{
    Q_OBJECT
public:
    explicit SysfsPowerSources(QString root = QStringLiteral("/"), QObject *parent = nullptr);

    std::optional<QList<std::optional<QVariantMap>>> powerSourceDescriptions() override;
    QVariantMap smartBatteryProperties() override;
    // No such figure here: the capacities give the health.
    std::optional<int> systemHealthPercent() override { return std::nullopt; }
    std::optional<QString> providingPowerSourceType() override;

private:
    struct Supplies
    {
        QStringList batteries; // folders, in name order
        QStringList adapters;
    };
    Supplies supplies() const;
    // True on external power, false on battery, nothing when nothing tells.
    std::optional<bool> onExternalPower(const Supplies &s) const;

    QString m_root;
};
