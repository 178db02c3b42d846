/*
 * Converts a tray host's point from device pixels into Qt's logical coordinates. Each screen's
 * device-pixel rectangle starts at its logical origin and spans its size times its ratio. The
 * point goes to the screen that holds it, or else the nearest, and its offset from that origin is
 * divided by the ratio.
 */
#include "hostpoint.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

namespace {

QRect devicePixels(const ScaledScreen &screen)
{
    return QRect(screen.geometry.topLeft(), (QSizeF(screen.geometry.size()) * screen.ratio).toSize());
}

qint64 distanceSquared(const QRect &rect, const QPoint &point)
{
    const qint64 x = point.x(), y = point.y();
    const qint64 dx = x < rect.left() ? rect.left() - x : x > rect.right() ? x - rect.right() : 0;
    const qint64 dy = y < rect.top() ? rect.top() - y : y > rect.bottom() ? y - rect.bottom() : 0;
    return dx * dx + dy * dy;
}

} // namespace

QPoint logicalFromHost(const QPoint &host, const QList<ScaledScreen> &screens)
{
    const ScaledScreen *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const ScaledScreen &screen : screens) {
        const qint64 d = distanceSquared(devicePixels(screen), host);
        // Strict comparison, so on a tie the earlier screen in the list wins.
        if (d < best) {
            best = d;
            nearest = &screen;
        }
    }
    // With no screens, or a ratio that is zero, negative or NaN, the point is returned unchanged.
    if (!nearest || !(nearest->ratio > 0))
        return host;
    const QPoint origin = nearest->geometry.topLeft();
    const QPointF offset = QPointF(host - origin) / nearest->ratio;
    // Example: host (2020, 50) on a screen at (1920, 0) with ratio 2 gives offset (50, 25), so
    // (1970, 25).
    return origin + QPoint(int(std::floor(offset.x())), int(std::floor(offset.y())));
}

QList<ScaledScreen> scaledScreens()
{
    QList<ScaledScreen> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return screens;
}
