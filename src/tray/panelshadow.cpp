/*
 * Paints the floating panel's shadow. setPanel stores the panel's rectangle and corner radius and
 * drops the cached image. paint rebuilds that image only when it is missing or the item's size has
 * changed: it fills the rounded shape, moved down by drop, into an alpha mask, blurs it, and turns
 * it into premultiplied black.
 */
#include "panelshadow.h"

#include "ui/boxblur.h"

#include <QPainter>
#include <QPainterPath>

PanelShadow::PanelShadow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setObjectName(QStringLiteral("panelShadow"));
}

void PanelShadow::setPanel(const QRectF &panel, qreal radius)
{
    // Unchanged input keeps the cached image and skips the repaint.
    if (panel == m_panel && radius == m_radius)
        return;
    m_panel = panel;
    m_radius = radius;
    m_shadow = QImage();
    update();
}

void PanelShadow::paint(QPainter *painter)
{
    if (m_panel.isEmpty())
        return;
    // Rounding up lets the image cover an item of fractional size.
    const QSize size(qCeil(width()), qCeil(height()));
    if (m_shadow.size() != size) {
        QImage alpha(size, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter p(&alpha);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(m_panel.translated(0, drop), m_radius, m_radius);
            p.fillPath(shape, QColor(0, 0, 0, qRound(255 * strength)));
        }
        boxBlur(alpha, blur / 2);
        // Black at the blurred strength: premultiplied, only alpha counts.
        m_shadow = QImage(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            const uchar *in = alpha.constScanLine(y);
            auto *out = reinterpret_cast<QRgb *>(m_shadow.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                out[x] = qRgba(0, 0, 0, in[x]);
        }
    }
    painter->drawImage(0, 0, m_shadow);
}
