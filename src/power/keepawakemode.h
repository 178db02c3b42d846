#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The manual keep-awake settings, in the order of the picker.
namespace KeepAwakeMode {
Q_NAMESPACE
QML_ELEMENT

enum Mode { Off, ThirtyMinutes, OneHour, TwoHours, Indefinite };
Q_ENUM_NS(Mode)

inline constexpr Mode allCases[] = {Off, ThirtyMinutes, OneHour, TwoHours, Indefinite};

QString rawValue(Mode mode);
// Exactly the five raw values; anything else is no mode.
std::optional<Mode> fromRawValue(const QString &raw);
} // namespace KeepAwakeMode
