#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// A screen's whole area, which decides whose a point is, and the part of it
// that panels and docks leave free, which the panel is kept in.
struct PanelScreen
{
    QRect geometry;
    QRect available;
};

// The shortest the panel gets on a screen too small for all of it.
inline constexpr int minimumPanelHeight = 200;

// Where the panel goes after a click on the tray icon: centred under the
// icon (or above it when there is no room below), kept inside the free area
// of the icon's screen, and shorter where neither side has room for it. Tray hosts that keep the icon's
// position to themselves (StatusNotifierItem) give no icon rectangle: the
// panel then hangs the same way from the pointer. A point on no screen
// belongs to the nearest. edgeGap keeps the panel that far inside the free
// area, off the desktop's bar and the screen's edges.
QRect panelPlacement(const QRect &icon, const QList<PanelScreen> &screens, const QPoint &pointer, const QSize &panel,
                     int edgeGap = 0);

// Without a tray, the panel is a window in the top-right corner of the
// screen under the pointer, shorter on a screen too small for it.
QRect windowPlacement(const QList<PanelScreen> &screens, const QPoint &pointer, const QSize &panel);
