/*
 * Draws one named icon-font glyph as a filled path. measure maps the name to a single glyph index
 * and sets the implicit size from the glyph's advance and the font's line height. paint scales the
 * same outline to pixelSize and centres it in the item. The name and size setters re-measure
 * before repainting, while colour and bold only repaint.
 */
#include "symbolitem.h"

#include "symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

SymbolItem::SymbolItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Measured at construction, so the default size already gives an implicit height before any
    // name is set.
    measure();
}

void SymbolItem::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    measure();
    update();
    emit nameChanged();
}

void SymbolItem::setSymbolSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    measure();
    update();
    emit sizeChanged();
}

void SymbolItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void SymbolItem::setBold(bool bold)
{
    if (bold == m_bold)
        return;
    m_bold = bold;
    update();
    emit boldChanged();
}

int SymbolItem::pixelSize() const
{
    return qRound(m_size * 1.2);
}

// As text of the glyph would measure: its advance wide, a line high.
void SymbolItem::measure()
{
    const QRawFont &font = Symbols::outlineFont();
    m_glyph = 0;
    if (!font.isValid()) {
        // Without the font, the item gets no width but keeps the pixel size as its height, so the
        // default size of 13 still takes 16 pixels.
        setImplicitSize(0, pixelSize());
        return;
    }
    const qreal scale = pixelSize() / Symbols::outlinePixelSize;
    const QString glyph = Symbols::glyph(m_name);
    const QList<quint32> indexes = glyph.isEmpty() ? QList<quint32>() : font.glyphIndexesForString(glyph);
    // A name that maps to no glyph, or to more than one, leaves the index at zero, which paint
    // treats as nothing to draw.
    if (indexes.size() == 1)
        m_glyph = indexes.first();
    const qreal advance = m_glyph ? font.advancesForGlyphIndexes({m_glyph}).value(0).x() * scale : 0;
    setImplicitSize(std::ceil(advance), std::ceil((font.ascent() + font.descent()) * scale));
}

void SymbolItem::paint(QPainter *painter)
{
    const QRawFont &font = Symbols::outlineFont();
    if (!m_glyph || !font.isValid())
        return;
    const qreal scale = pixelSize() / Symbols::outlinePixelSize;
    // Centred both ways, on whole pixels as text is.
    const qreal x = std::round((width() - implicitWidth()) / 2);
    const qreal baseline = std::round((height() - implicitHeight()) / 2 + font.ascent() * scale);
    QTransform t;
    t.translate(x, baseline);
    t.scale(scale, scale);
    const QPainterPath path = t.map(font.pathForGlyph(m_glyph));
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_bold)
        painter->strokePath(path, QPen(m_color, pixelSize() / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->fillPath(path, m_color);
}
