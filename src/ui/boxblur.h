#pragma once

#include <QImage>

// Blurs an 8-bit alpha image in place with three box blurs of width
// 2 * radius + 1, close to a Gaussian of deviation about radius: the soft
// edge of a glow or a shadow.
void boxBlur(QImage &alpha, int radius);
