/*
 * Builds the tray icon at several pixel sizes. A symbol that maps to exactly one real glyph of the
 * outline font is drawn from that glyph's outline; otherwise a hand-drawn slider picture stands
 * in. Every size is painted on a transparent pixmap with antialiasing.
 */
#include "trayimage.h"

#include "ui/symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>

namespace {

// The glyph's outline centred in a px-sized square, scaled from the one
// size of the font every symbol is drawn from.
QPainterPath outline(const QRawFont &font, quint32 glyph, int px)
{
    QPainterPath path = font.pathForGlyph(glyph);
    const QRectF bounds = path.boundingRect();
    // The transform applies in reverse order: the outline's centre moves to the origin, is scaled
    // by px over the font's pixel size, then moves to the square's centre. For example, a font of
    // pixel size 64 drawn at px 32 gives scale 0.5.
    const qreal scale = px / font.pixelSize();
    QTransform t;
    t.translate(px / 2.0, px / 2.0);
    t.scale(scale, scale);
    t.translate(-bounds.center().x(), -bounds.center().y());
    return t.map(path);
}

QPixmap render(const QRawFont &font, quint32 glyph, int px)
{
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline(font, glyph, px);
    // The dark stroke is drawn first and the light fill over it, so only the stroke's outer half
    // shows as a halo; at px 22 the pen is 2 px wide, leaving 1 px.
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
        // Rails sit at a quarter, half and three quarters of the height; at px 16 that is y 4, 8
        // and 12, with knobs of radius 2.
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
    const QRawFont &font = Symbols::outlineFont();
    const QList<quint32> indexes = glyph.isEmpty() || !font.isValid() ? QList<quint32>()
                                                                     : font.glyphIndexesForString(glyph);
    // Glyph index 0 is the font's missing-glyph, so it counts as no glyph, as does a symbol that
    // maps to several glyphs.
    const bool haveGlyph = indexes.size() == 1 && indexes.first() != 0;
    QIcon icon;
    for (int px : {16, 22, 24, 32, 48})
        icon.addPixmap(haveGlyph ? render(font, indexes.first(), px) : drawnSliders(px));
    return icon;
}
