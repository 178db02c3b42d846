#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// A screen as Qt lays it out: its logical geometry and how many device
// pixels make one logical pixel there (QT_SCALE_FACTOR and the screen's own).
struct ScaledScreen
{
    QRect geometry;
    qreal ratio = 1;
};

// A tray host's point (the X server's pixels: what Activate carries on X11
// and through XWayland) in Qt's logical coordinates. Qt keeps each screen's
// origin and scales the rest of it, so the point is scaled about the origin
// of the screen that holds it in device pixels, or of the nearest.
QPoint logicalFromHost(const QPoint &host, const QList<ScaledScreen> &screens);

// Qt's screens now, for logicalFromHost.
QList<ScaledScreen> scaledScreens();
