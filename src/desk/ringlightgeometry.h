#pragma once

#include <QRectF>
#include <QRegion>

// Where the ring light draws inside a screen-sized view, in Qt's top-left
// coordinates: a rounded ring inset 26 with a 30 wide stroke (the band runs
// 11 to 41 inside each edge) and a bar 22 to 44 below the top edge.
struct RingLightGeometry
{
    static constexpr qreal ringInset = 26;
    static constexpr qreal ringRadius = 44;
    static constexpr qreal lineWidth = 30;
    static constexpr qreal barHalfWidth = 220;
    static constexpr qreal barHeight = 22;
    static constexpr qreal barTop = 22;    // its bottom 26 + 18 below the top edge
    static constexpr qreal barRadius = 11;
    static constexpr qreal ringGlowBlur = 70;
    static constexpr qreal ringGlowAlpha = 0.85;
    static constexpr qreal barGlowBlur = 40;
    static constexpr qreal barGlowAlpha = 0.9;

    explicit RingLightGeometry(const QRectF &bounds);

    QRectF bounds;
    QRectF ring;
    QRectF bar;

    // The painted pixels: the band and the bar, for windows that can't be
    // see-through and are cut to shape instead.
    QRegion paintedRegion() const;
};
