#pragma once

#include <QString>

// The one map from the symbol names used across Tavlo to glyphs of the
// Material Icons font.
namespace Symbols {
inline const QString fontFamily = QStringLiteral("Material Icons");
// The glyph for a symbol name, or an empty string for an unknown name.
QString glyph(const QString &name);
} // namespace Symbols
