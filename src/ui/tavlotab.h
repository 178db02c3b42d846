#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The panel's tabs, in the order of the tab bar.
namespace TavloTab {
Q_NAMESPACE
QML_ELEMENT

enum Tab { Sound, Screens, Desk, Pocket };
Q_ENUM_NS(Tab)

inline constexpr Tab allCases[] = {Sound, Screens, Desk, Pocket};

QString rawValue(Tab tab);
QString label(Tab tab);
QString symbol(Tab tab);
std::optional<Tab> fromRawValue(const QString &raw);
} // namespace TavloTab
