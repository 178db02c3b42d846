/*
 * Builds the ring and bar rectangles from a bounding rect, and turns them into the pixel region of
 * the stroked band plus the bar, for windows cut to that shape.
 */
#include "ringlightgeometry.h"

#include <QPainterPath>

namespace {

QRegion roundedRegion(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

RingLightGeometry::RingLightGeometry(const QRectF &b)
    : bounds(b),
      ring(b.adjusted(ringInset, ringInset, -ringInset, -ringInset)),
      bar(b.center().x() - barHalfWidth, b.top() + barTop, 2 * barHalfWidth, barHeight)
{
}

QRegion RingLightGeometry::paintedRegion() const
{
    // The band lies between the ring grown and shrunk by half the stroke: a width of 30 gives 15
    // each way, so the corner radii are 59 and 29.
    const qreal half = lineWidth / 2;
    const QRegion outer = roundedRegion(ring.adjusted(-half, -half, half, half), ringRadius + half);
    const QRegion inner = roundedRegion(ring.adjusted(half, half, -half, -half), ringRadius - half);
    return outer.subtracted(inner).united(roundedRegion(bar, barRadius));
}
