#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What keep-awake keeps awake, from the least to the most.
namespace KeepAwakeScope {
Q_NAMESPACE
QML_ELEMENT

enum Scope {
    Screen,    // the screen stays on, and the computer with it
    System,    // the computer does not sleep; the screen may blank and lock
    LidClosed, // System, and closing the lid does not put it to sleep either
};
Q_ENUM_NS(Scope)

inline constexpr Scope allCases[] = {Screen, System, LidClosed};

// "screen", "system", "lid"; anything else is no scope.
QString rawValue(Scope scope);
std::optional<Scope> fromRawValue(const QString &raw);
} // namespace KeepAwakeScope
