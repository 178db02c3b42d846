/*
 * Paints the latest frame from showFrame() over black, scaled to cover the whole widget with its
 * aspect kept and centred, and flipped left to right while mirrored.
 */
#include "previewview.h"

#include <QPainter>

PreviewView::PreviewView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preview"));
    // Every paint fills the whole rect black first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void PreviewView::showFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void PreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // Fill the view keeping the aspect, cropping what sticks out.
    const QSizeF filled = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(0, 0), filled);
    target.moveCenter(QRectF(rect()).center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mirrored) {
        // Flipping about the view's right edge leaves the centred target where it was.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    p.drawImage(target, m_frame);
}
