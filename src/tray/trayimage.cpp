#include "trayimage.h"

#include "ui/symbols.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
    const qreal scale = px / font.pixelSize();
    QTransform t;
    t.translate(px / 2.0, px / 2.0);
    t.scale(scale, scale);
    t.translate(-bounds.center().x(), -bounds.center().y());
    return t.map(path);
}

const QColor pale(240, 240, 240);
const QColor halo(0, 0, 0, 110);

// Without an ink: pale with a dark halo.
QPixmap render(const QRawFont &font, quint32 glyph, int px, const QColor &ink)
{
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline(font, glyph, px);
    if (!ink.isValid()) {
        p.setPen(QPen(halo, px / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.fillPath(path, ink.isValid() ? ink : pale);
    return pixmap;
}

// Three slider rails with knobs, for a desktop without the icon font.
QPixmap drawnSliders(int px, const QColor &ink)
{
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = ink.isValid() ? ink : pale;
    const qreal knobs[] = {0.65, 0.3, 0.55};
    for (int i = 0; i < 3; ++i) {
        const qreal y = px * (0.25 + 0.25 * i);
        p.setPen(QPen(fill, px / 11.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(px * 0.12, y), QPointF(px * 0.88, y));
        p.setPen(ink.isValid() ? QPen(Qt::NoPen) : QPen(halo, px / 16.0));
        p.setBrush(fill);
        p.drawEllipse(QPointF(px * knobs[i], y), px / 8.0, px / 8.0);
    }
    return pixmap;
}

// Luma: 0 for black to 1 for white.
qreal luminance(const QColor &c)
{
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

} // namespace

QIcon trayImage(const QString &symbolName, const QColor &ink)
{
    const QString glyph = Symbols::glyph(symbolName);
    const QRawFont &font = Symbols::outlineFont();
    const QList<quint32> indexes = glyph.isEmpty() || !font.isValid() ? QList<quint32>()
                                                                     : font.glyphIndexesForString(glyph);
    const bool haveGlyph = indexes.size() == 1 && indexes.first() != 0;
    QIcon icon;
    for (int px : {16, 22, 24, 32, 48})
        icon.addPixmap(haveGlyph ? render(font, indexes.first(), px, ink) : drawnSliders(px, ink));
    return icon;
}

QColor trayInk(const TrayColors &colors)
{
    if (colors.foreground && colors.foreground->isValid())
        return *colors.foreground;
    if (!colors.background || !colors.background->isValid())
        return {};
    // The colours of the desktops' own symbolic icons on light and on dark
    // panels.
    return luminance(*colors.background) > 0.5 ? QColor(0x2e, 0x34, 0x36) : QColor(0xee, 0xee, 0xec);
}

QString trayIconThemePath()
{
    const QDir app(QCoreApplication::applicationDirPath());
    // Beside the program in the build tree, one up for the test drivers,
    // and the installed copy's.
    for (const QString &folder : {app.filePath(QStringLiteral("icons")), app.filePath(QStringLiteral("../icons")),
                                  app.filePath(QStringLiteral(TAVLO_ICON_DIR))}) {
        if (QFileInfo::exists(folder + QStringLiteral("/hicolor/symbolic/apps/") + trayIconName + QStringLiteral(".svg")))
            return QDir::cleanPath(folder);
    }
    return {};
}
