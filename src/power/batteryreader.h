#pragma once

#include "batterysnapshot.h"

#include <QVariant>
#include <optional>

class PowerSources;

// Reads the power sources and the battery controller and combines them
// into one snapshot. Runs on the battery thread.
namespace BatteryReader {

struct PowerSourceInfo
{
    std::optional<int> percent;
    std::optional<bool> isCharging;
    bool isPluggedIn = false;
};

BatterySnapshot read(PowerSources &sources);
PowerSourceInfo powerSourceInfo(PowerSources &sources);
std::optional<int> chargePercent(const QVariantMap &props);

// Loose readers of property values: numbers of any kind count, fractions
// are cut off; anything else is absent (or false).
std::optional<int> toInt(const QVariant &value);
bool toBool(const QVariant &value);

} // namespace BatteryReader
