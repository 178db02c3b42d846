/*
 * Provides the views' colours, fonts and symbol glyphs as static values. Colours come from the
 * palette and glyphs from Symbols. The header face is chosen from the installed families on first
 * use and kept for the rest of the run.
 */
#include "style.h"

#include "common/palette.h"
#include "symbols.h"

#include <QFont>
#include <QFontDatabase>

namespace {

struct HeaderFace
{
    QString family;
    int weight;
};

HeaderFace resolveHeaderFace()
{
    const QStringList families = QFontDatabase::families();
    // This family is already the heavy face, so it is asked for at normal weight; the families
    // below need ExtraBold instead.
    if (families.contains(QStringLiteral("Avenir Next Heavy")))
        return {QStringLiteral("Avenir Next Heavy"), QFont::Normal};
    // Checked in this order, and the first one installed wins.
    for (const QString &family : {QStringLiteral("Avenir Next"), QStringLiteral("Lato"),
                                  QStringLiteral("Nunito Sans"), QStringLiteral("Noto Sans"),
                                  QStringLiteral("DejaVu Sans")}) {
        if (families.contains(family))
            return {family, QFont::ExtraBold};
    }
    // With none of them installed, the system's general font is used at Black weight.
    return {QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), QFont::Black};
}

const HeaderFace &headerFace()
{
    // Resolved once, on the first call, so fonts installed later are not considered.
    static const HeaderFace face = resolveHeaderFace();
    return face;
}

} // namespace

QString Style::headerFamily()
{
    return headerFace().family;
}

int Style::headerWeight()
{
    return headerFace().weight;
}

QString Style::symbolFamily()
{
    return Symbols::fontFamily;
}

QString Style::glyph(const QString &symbolName)
{
    return Symbols::glyph(symbolName);
}

QColor Style::blue() { return Palette::blue; }
QColor Style::blueDeep() { return Palette::blueDeep; }
QColor Style::red() { return Palette::red; }
QColor Style::white() { return Palette::white; }

QColor Style::faded(const QColor &color, qreal opacity)
{
    QColor c = color;
    // Multiplies the colour's existing alpha rather than replacing it: a colour at 0.8 alpha faded
    // by 0.5 ends at 0.4.
    c.setAlphaF(color.alphaF() * opacity);
    return c;
}
