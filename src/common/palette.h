#pragma once

#include <QColor>

// Tavlo's four colours. Translucent variants are made where they are used.
// A header alone, for code that links Qt Gui.
namespace Palette {
inline const QColor blue = QColor::fromRgb(10, 132, 255);
inline const QColor blueDeep = QColor::fromRgb(0, 85, 204);
inline const QColor red = QColor::fromRgb(255, 59, 48);
inline const QColor white = QColor(Qt::white);
} // namespace Palette
