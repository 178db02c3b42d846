#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the panel's top-left corner goes: centred under the tray icon (or
// above it when there is no room below), kept inside the icon's screen.
// With no icon position, the top-right corner of the screen under the
// pointer. Screens are their available areas.
QPoint panelPlacement(const QRect &icon, const QList<QRect> &screens, const QPoint &pointer, const QSize &panel);
