#pragma once

#include <QString>

class QRawFont;

// The one map from the symbol names used across Tavlo to glyphs of the
// Material Icons font.
namespace Symbols {
inline const QString fontFamily = QStringLiteral("Material Icons");
// Where Debian's fonts-material-design-icons-iconfont puts its TrueType copy.
inline const QString trueTypeFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
// Makes the family open from the TrueType file (call once, after the
// application object exists); nothing changes where the file is missing.
void useTrueTypeFile(const QString &path = trueTypeFile);
// The glyph for a symbol name, or an empty string for an unknown name.
QString glyph(const QString &name);
// The font's outlines at outlinePixelSize, which every drawn symbol is
// scaled from: each further size of a font is an engine of its own, with
// its own copy of the font's tables, kept for as long as Tavlo runs.
// Invalid where the font is missing.
inline constexpr qreal outlinePixelSize = 48;
const QRawFont &outlineFont();
} // namespace Symbols
