/*
 * Turns the loosely typed maps of the power sources and of the battery controller into checked
 * ints and percents, then merges them into a BatterySnapshot. Power-source descriptions win for
 * charge and charging, and the controller's map fills the other figures. A figure that is missing
 * or outside its plausible range is left absent. There is no shared state: each call reads its
 * sources afresh.
 */
#include "batteryreader.h"

#include "platform/powersources.h"

#include <cmath>
#include <limits>

namespace BatteryReader {

namespace {

// Bool counts as a number here, so toInt and toBool take true as 1; strings never count.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A whole number and nothing else: no Boolean, no fraction, no text.
std::optional<int> exactInt(const QVariant &value)
{
    // Bool is excluded here because isNumber lets it through to toInt.
    if (value.typeId() == QMetaType::Bool)
        return std::nullopt;
    const auto number = toInt(value);
    // The truncated value must equal the original, so 42.5 gives nothing rather than 42.
    if (!number || double(*number) != value.toDouble())
        return std::nullopt;
    return number;
}

// Percent of two figures, halves away from zero; nothing when junk makes
// it larger than any int.
std::optional<int> percentOf(double part, double whole)
{
    // For example 1234 of 5000 is 24.68, rounded to 25; a zero whole gives an infinity, which the
    // finite check rejects.
    const double percent = std::round(part / whole * 100.0);
    if (!std::isfinite(percent) || std::abs(percent) > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(percent);
}

} // namespace

std::optional<int> toInt(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // A figure no int can hold is junk, not a reason to wrap around.
    if (!std::isfinite(number) || number >= double(std::numeric_limits<int>::max()) + 1.0
        || number <= double(std::numeric_limits<int>::min()) - 1.0)
        return std::nullopt;
    return int(std::trunc(number));
}

bool toBool(const QVariant &value)
{
    if (!isNumber(value))
        return false;
    return value.toDouble() != 0.0;
}

PowerSourceInfo powerSourceInfo(PowerSources &sources)
{
    PowerSourceInfo info;
    const auto list = sources.powerSourceDescriptions();
    if (!list || list->isEmpty())
        return info;
    // Later descriptions overwrite what earlier ones set, so with several sources the last one
    // that gives a field decides it; isPluggedIn is rewritten by every entry.
    for (const auto &description : *list) {
        if (!description)
            continue;
        const auto current = exactInt(description->value(QStringLiteral("Current Capacity")));
        const auto maximum = exactInt(description->value(QStringLiteral("Max Capacity")));
        if (current && maximum && *maximum > 0)
            info.percent = percentOf(*current, *maximum);
        const QVariant charging = description->value(QStringLiteral("Is Charging"));
        if (charging.typeId() == QMetaType::Bool)
            info.isCharging = charging.toBool();
        const QVariant state = description->value(QStringLiteral("Power Source State"));
        if (state.typeId() == QMetaType::QString && state.toString() == QLatin1String("AC Power"))
            info.isPluggedIn = true;
        else
            info.isPluggedIn = info.isCharging.value_or(false);
    }
    return info;
}

std::optional<int> chargePercent(const QVariantMap &props)
{
    const auto current = toInt(props.value(QStringLiteral("CurrentCapacity")));
    if (!current)
        return std::nullopt;
    const auto maximum = toInt(props.value(QStringLiteral("MaxCapacity")));
    if (!maximum || *maximum <= 0)
        return std::nullopt;
    const auto percent = percentOf(*current, *maximum);
    // A current above the maximum would give more than 100; the result is clamped here, not in
    // percentOf.
    return percent ? std::optional(std::min(*percent, 100)) : std::nullopt;
}

BatterySnapshot read(PowerSources &sources)
{
    const QVariantMap props = sources.smartBatteryProperties();
    const PowerSourceInfo ps = powerSourceInfo(sources);
    // Neither source gave anything: the default snapshot, with isPresent false.
    if (props.isEmpty() && !ps.percent)
        return {};

    const auto get = [&](const char *key) { return props.value(QLatin1String(key)); };
    BatterySnapshot s;
    // The power-source percent is preferred; the controller's capacities are only the fallback.
    s.chargePercent = ps.percent ? ps.percent : chargePercent(props);
    s.isCharging = ps.isCharging ? *ps.isCharging : toBool(get("IsCharging"));
    const bool externalConnected = toBool(get("ExternalConnected"));
    s.cycleCount = toInt(get("CycleCount"));

    s.healthPercent = sources.systemHealthPercent();
    if (!s.healthPercent) {
        const auto design = toInt(get("DesignCapacity"));
        // Health is maximum over design, preferring the raw maximum: 4500 of 5000 gives 90, and
        // anything above 100 is clamped.
        auto maximum = toInt(get("AppleRawMaxCapacity"));
        if (!maximum)
            maximum = toInt(get("MaxCapacity"));
        if (design && maximum && *design >= 1 && *maximum >= 1) {
            if (const auto percent = percentOf(*maximum, *design))
                s.healthPercent = std::min(*percent, 100);
        }
    }

    // Read as tenths of a kelvin: 3031 gives 303.1 − 273.15 = 29.95 °C; raw values up to 1000 and
    // results outside −20..120 °C are dropped.
    if (const auto raw = toInt(get("Temperature")); raw && *raw > 1000) {
        const double celsius = *raw / 10.0 - 273.15;
        if (celsius > -20.0 && celsius < 120.0)
            s.temperatureCelsius = celsius;
    }

    s.isPluggedIn = externalConnected || ps.isPluggedIn;

    const auto voltage = toInt(get("Voltage"));
    const auto amperage = toInt(get("Amperage"));
    // Voltage times the absolute amperage over a million, so 12000 and −1500 give 18 W; the sign
    // of the current is discarded.
    if (voltage && amperage && *voltage >= 1 && *amperage != 0)
        s.powerWatts = double(*voltage) * std::abs(double(*amperage)) / 1'000'000.0;

    s.isPresent = true;
    return s;
}

} // namespace BatteryReader
