#pragma once

#include <QImage>
#include <optional>

namespace PageSplit {

// Pictures below this many pixels are read by one engine: a second engine's
// start would cost more than it saves.
inline constexpr qint64 minimumPixels = 500'000;

// A pixel row across which the picture can be read in two parts: a row that
// crosses no text (nothing on it but what every row has, such as a panel's
// edge, inside a run of such rows), chosen so that both parts hold about the
// same amount of text. Nothing when the picture is small, busy all over, or
// has no such row that leaves at least a quarter of the text on either side.
// Reads 8-bit RGB(X) pixels in any 32-bit format.
std::optional<int> balancedCut(const QImage &image);

} // namespace PageSplit
