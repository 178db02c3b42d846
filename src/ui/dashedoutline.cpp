/*
 * Paints a white dashed rounded outline at the set opacity and corner radius. Each setter ignores
 * a value that is near-equal to the stored one; otherwise it stores the value, schedules a repaint
 * and then notifies QML.
 */
#include "dashedoutline.h"

#include <QPainter>

DashedOutline::DashedOutline(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DashedOutline::setStrokeOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_strokeOpacity))
        return;
    m_strokeOpacity = opacity;
    update();
    emit strokeOpacityChanged();
}

void DashedOutline::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

void DashedOutline::paint(QPainter *painter)
{
    // Below one pixel either way, the inset rectangle would have no size, so nothing is drawn.
    if (width() < 1 || height() < 1)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgbF(1, 1, 1, float(m_strokeOpacity)), 1);
    // Dash and gap lengths count in line widths; the line is 1 wide.
    pen.setDashPattern({5, 5});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The rectangle is inset by half the 1-wide pen so the stroke falls inside the item: on a
    // 100×40 item it runs from 0.5 to 99.5 across.
    painter->drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), m_radius, m_radius);
}
