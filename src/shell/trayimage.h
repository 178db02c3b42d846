#pragma once

#include <QIcon>
#include <QString>

// The tray icon for a symbol name: the symbol's glyph in light grey with a
// dark halo, readable on light and dark panels alike. Without the icon font
// it is a plain drawing of sliders, so the icon is never blank.
QIcon trayImage(const QString &symbolName);
