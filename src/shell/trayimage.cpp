#include "trayimage.h"

#include "ui/symbols.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap render(const QString &glyph, int px)
{
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(Symbols::fontFamily);
    font.setPixelSize(px);
    QPainterPath path;
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(glyph);
    path.addText(QPointF((px - bounds.width()) / 2 - bounds.left(), (px - bounds.height()) / 2 - bounds.top()),
                 font, glyph);
    p.setPen(QPen(QColor(0, 0, 0, 110), px / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.fillPath(path, QColor(240, 240, 240));
    return pixmap;
}

// Three slider rails with knobs, for a desktop without the icon font.
QPixmap drawnSliders(int px)
{
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal knobs[] = {0.65, 0.3, 0.55};
    for (int i = 0; i < 3; ++i) {
        const qreal y = px * (0.25 + 0.25 * i);
        p.setPen(QPen(QColor(240, 240, 240), px / 11.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(px * 0.12, y), QPointF(px * 0.88, y));
        p.setPen(QPen(QColor(0, 0, 0, 110), px / 16.0));
        p.setBrush(QColor(240, 240, 240));
        p.drawEllipse(QPointF(px * knobs[i], y), px / 8.0, px / 8.0);
    }
    return pixmap;
}

} // namespace

QIcon trayImage(const QString &symbolName)
{
    const QString glyph = Symbols::glyph(symbolName);
    const bool haveGlyph = !glyph.isEmpty() && QFontDatabase::families().contains(Symbols::fontFamily)
                           && QFontMetricsF(QFont(Symbols::fontFamily)).inFont(glyph.at(0));
    QIcon icon;
    for (int px : {16, 22, 24, 32, 48})
        icon.addPixmap(haveGlyph ? render(glyph, px) : drawnSliders(px));
    return icon;
}
