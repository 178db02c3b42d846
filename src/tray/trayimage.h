#pragma once

#include "platform/traycolors.h"

#include <QColor>
#include <QIcon>
#include <QString>

// The tray icon for a symbol name, as pixmaps: the symbol's glyph in ink,
// or without one in light grey with a dark halo, readable on light and dark
// panels alike. Without the icon font it is a plain drawing of sliders, so
// the icon is never blank.
QIcon trayImage(const QString &symbolName, const QColor &ink = QColor());

// The colour a tray's pixmaps are drawn in: the tray's own foreground, or
// else dark on a light panel and light on a dark one; invalid when the tray
// tells neither.
QColor trayInk(const TrayColors &colors);

// The tray icon by name: hosts that look it up in the icon theme draw it in
// their panel's own colours.
inline const QString trayIconName = QStringLiteral("tavlo-symbolic");
// The folder of icon themes that holds it (beside the program in the build
// tree, or where it is installed); empty when neither has it.
QString trayIconThemePath();
