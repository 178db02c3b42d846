/*
 * Converts keep-awake modes to and from their stored strings; fromRawValue runs each entry of
 * allCases through rawValue, so it accepts only strings rawValue itself produces.
 */
#include "keepawakemode.h"

namespace KeepAwakeMode {

QString rawValue(Mode mode)
{
    switch (mode) {
    case Off:
        return QStringLiteral("off");
    case ThirtyMinutes:
        return QStringLiteral("thirtyMinutes");
    case OneHour:
        return QStringLiteral("oneHour");
    case TwoHours:
        return QStringLiteral("twoHours");
    case Indefinite:
        return QStringLiteral("indefinite");
    }
    return {};
}

std::optional<Mode> fromRawValue(const QString &raw)
{
    for (Mode mode : allCases) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

} // namespace KeepAwakeMode
