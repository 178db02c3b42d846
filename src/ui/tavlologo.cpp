#include "tavlologo.h"

#include "common/palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TavloLogo::TavloLogo(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
    setSize(QSizeF(m_size, m_size));
}

void TavloLogo::setLogoSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitSize(size, size);
    QQuickItem::setSize(QSizeF(size, size));
    update();
    emit sizeChanged();
}

void TavloLogo::paint(QPainter *painter)
{
    const qreal s = m_size;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor::fromRgbF(0.09f, 0.09f, 0.11f));
    tile.setColorAt(1, QColor::fromRgbF(0.02f, 0.02f, 0.03f));
    painter->setBrush(tile);
    painter->drawRoundedRect(QRectF(0, 0, s, s), tileRadius(), tileRadius());

    const qreal cw = capsuleWidth(), ch = capsuleHeight();
    const QRectF capsule((s - cw) / 2, (s - ch) / 2, cw, ch);
    // The shadow: the capsule's shape moved down, its edge softened by a
    // fainter ring as wide as the blur.
    const QRectF shadow = capsule.translated(0, shadowOffset());
    const qreal blur = shadowRadius() * 2;
    painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.45f * 0.5f));
    painter->drawRoundedRect(shadow.adjusted(-blur / 2, -blur / 2, blur / 2, blur / 2), (ch + blur) / 2,
                             (ch + blur) / 2);
    painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.45f * 0.5f));
    painter->drawRoundedRect(shadow, ch / 2, ch / 2);

    QLinearGradient halves(capsule.topLeft(), capsule.bottomRight());
    halves.setColorAt(0, Palette::blue);
    halves.setColorAt(0.4999, Palette::blueDeep);
    halves.setColorAt(0.5, Palette::red);
    QColor fadedRed = Palette::red;
    fadedRed.setAlphaF(0.85f);
    halves.setColorAt(1, fadedRed);
    painter->setBrush(halves);
    painter->drawRoundedRect(capsule, ch / 2, ch / 2);

    const QRectF highlight(capsule.x() + highlightInset(), capsule.y() + highlightTop(), cw - 2 * highlightInset(),
                           highlightHeight());
    QLinearGradient shine(0, highlight.top(), 0, highlight.bottom());
    shine.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.35f));
    shine.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter->setBrush(shine);
    painter->drawRoundedRect(highlight, highlight.height() / 2, highlight.height() / 2);

    // The rim lies wholly inside the tile: its line runs half a point in.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    const qreal rim = std::max<qreal>(0, tileRadius() - 0.5);
    painter->drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), rim, rim);
}
