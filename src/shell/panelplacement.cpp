#include "panelplacement.h"

#include <algorithm>

namespace {

QRect screenFor(const QList<QRect> &screens, const QPoint &point)
{
    for (const QRect &s : screens) {
        if (s.contains(point))
            return s;
    }
    return screens.isEmpty() ? QRect() : screens.first();
}

int clampInto(int value, int low, int high)
{
    // A screen narrower than the panel keeps the panel's leading edge on it.
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

QPoint panelPlacement(const QRect &icon, const QList<QRect> &screens, const QPoint &pointer, const QSize &panel)
{
    constexpr int gap = 4;
    constexpr int margin = 8;
    if (!icon.isValid() || icon.isEmpty()) {
        const QRect s = screenFor(screens, pointer);
        if (s.isNull())
            return {0, 0};
        return {std::max(s.left(), s.right() + 1 - panel.width() - margin), s.top() + margin};
    }

    const QRect s = screenFor(screens, icon.center());
    int x = icon.center().x() - panel.width() / 2;
    int y = icon.bottom() + 1 + gap;
    if (s.isNull())
        return {x, y};
    if (y + panel.height() > s.bottom() + 1 && icon.top() - gap - panel.height() >= s.top())
        y = icon.top() - gap - panel.height();
    x = clampInto(x, s.left(), s.right() + 1 - panel.width());
    y = clampInto(y, s.top(), s.bottom() + 1 - panel.height());
    return {x, y};
}
