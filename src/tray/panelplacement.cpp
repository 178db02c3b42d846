#include "panelplacement.h"

#include <algorithm>
#include <limits>

namespace {

qint64 distanceSquared(const QRect &rect, const QPoint &point)
{
    const qint64 dx = point.x() < rect.left() ? rect.left() - point.x()
                      : point.x() > rect.right() ? point.x() - rect.right() : 0;
    const qint64 dy = point.y() < rect.top() ? rect.top() - point.y()
                      : point.y() > rect.bottom() ? point.y() - rect.bottom() : 0;
    return dx * dx + dy * dy;
}

// The free area of the screen that holds the point, or of the nearest one.
QRect screenFor(const QList<PanelScreen> &screens, const QPoint &point)
{
    QRect nearest;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const PanelScreen &s : screens) {
        const qint64 d = distanceSquared(s.geometry, point);
        if (d < best) {
            best = d;
            nearest = s.available;
        }
    }
    return nearest;
}

int clampInto(int value, int low, int high)
{
    // A screen narrower than the panel keeps the panel's leading edge on it.
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

QRect panelPlacement(const QRect &icon, const QList<PanelScreen> &screens, const QPoint &pointer, const QSize &panel,
                     int edgeGap)
{
    constexpr int gap = 4;
    // Without the icon's rectangle, a one-pixel one at the pointer.
    const QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(pointer, QSize(1, 1));

    QRect s = screenFor(screens, anchor.center());
    if (!s.isNull())
        s = s.marginsRemoved(QMargins(edgeGap, edgeGap, edgeGap, edgeGap));
    int x = anchor.center().x() - panel.width() / 2;
    const int below = anchor.bottom() + 1 + gap;
    if (s.isNull())
        return {QPoint(x, below), panel};

    // Below the icon, or above it when only that has room; where neither
    // has, the side with more room gets a shorter panel, which scrolls.
    const int roomBelow = s.bottom() + 1 - below;
    const int roomAbove = anchor.top() - gap - s.top();
    const int shortest = std::min(minimumPanelHeight, panel.height());
    int height = panel.height();
    bool above = roomBelow < height && roomAbove >= height;
    if (roomBelow < height && roomAbove < height) {
        above = roomAbove > roomBelow;
        height = std::clamp(std::max(roomAbove, roomBelow), shortest, panel.height());
    }
    // Never taller than the free area (an anchor beside it sees room that
    // is not there), nor shorter than the shortest panel.
    height = std::max(std::min(height, s.height()), shortest);
    int y = above ? anchor.top() - gap - height : below;
    x = clampInto(x, s.left(), s.right() + 1 - panel.width());
    y = clampInto(y, s.top(), s.bottom() + 1 - height);
    return {QPoint(x, y), QSize(panel.width(), height)};
}

QRect windowPlacement(const QList<PanelScreen> &screens, const QPoint &pointer, const QSize &panel)
{
    constexpr int margin = 8;
    const QRect s = screenFor(screens, pointer);
    if (s.isNull())
        return {QPoint(0, 0), panel};
    const int height = std::clamp(s.height() - 2 * margin, std::min(minimumPanelHeight, panel.height()), panel.height());
    return {QPoint(std::max(s.left(), s.right() + 1 - panel.width() - margin), s.top() + margin),
            QSize(panel.width(), height)};
}
