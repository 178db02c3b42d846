/*
 * Computes top-left corners for the panel. panelPlacement centres it under an anchor (the tray
 * icon, or the pointer) with a 4-pixel gap, moves it above when it doesn't fit below but fits
 * above, and keeps it in the free area of the screen nearest the anchor. windowPlacement puts a
 * window 8 pixels in from the top-right corner of the screen nearest the pointer.
 */
#include "panelplacement.h"

#include <algorithm>
#include <limits>

namespace {

// Zero for a point inside. QRect's right() and bottom() are the last pixels inside it, and 64 bits
// keep large coordinates from overflowing when squared.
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
    // Chosen by full geometry but returns the available area, and on a tie the first screen wins.
    // With no screens the result stays a null rectangle.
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

// For example, a screen 300 wide at x 0 and a panel 340 wide give a high of -40, and x becomes 0.
int clampInto(int value, int low, int high)
{
    // A screen narrower than the panel keeps the panel's leading edge on it.
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

QPoint panelPlacement(const QRect &icon, const QList<PanelScreen> &screens, const QPoint &pointer, const QSize &panel)
{
    constexpr int gap = 4;
    // Without the icon's rectangle, a one-pixel one at the pointer.
    const QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(pointer, QSize(1, 1));

    const QRect s = screenFor(screens, anchor.center());
    // QRect's centre is (left + right) / 2: an icon spanning x 1000 to 1023 has its centre at
    // 1011, so a 340-wide panel starts at x 841.
    int x = anchor.center().x() - panel.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    // With no screen known, the position is returned unclamped.
    if (s.isNull())
        return {x, y};
    // The +1 turns the inclusive bottom() into the edge past the screen. The panel moves above
    // only when it would overflow below and fits entirely above.
    if (y + panel.height() > s.bottom() + 1 && anchor.top() - gap - panel.height() >= s.top())
        y = anchor.top() - gap - panel.height();
    x = clampInto(x, s.left(), s.right() + 1 - panel.width());
    // When the panel fits neither below nor above, this pushes it up, and it may cover the icon.
    y = clampInto(y, s.top(), s.bottom() + 1 - panel.height());
    return {x, y};
}

QPoint windowPlacement(const QList<PanelScreen> &screens, const QPoint &pointer, const QSize &panel)
{
    constexpr int margin = 8;
    const QRect s = screenFor(screens, pointer);
    if (s.isNull())
        return {0, 0};
    // A window wider than the free area keeps its left edge at the screen's left.
    return {std::max(s.left(), s.right() + 1 - panel.width() - margin), s.top() + margin};
}
