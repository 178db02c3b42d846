#pragma once

#include <QImage>
#include <atomic>

class QIODevice;

// Writes a picture as a JPEG through libjpeg: quality as given, 4:2:0
// chroma, Huffman tables fitted to the picture and progressive scans (both
// smaller at the same pixels), JFIF density, text keys as comments and the
// colour profile. The rows go to the encoder straight from the picture.
namespace JpegWriter {

// quality 0...100. When the picture is the only holder of its pixels (no
// other QImage shares them), the memory of the rows already encoded is
// handed back while the encoder works, so the picture and the encoder's
// buffer are never held whole at the same time: its pixels are gone
// afterwards. Hand over a copy to keep them, and never a QImage built
// around memory of one's own.
// With stop, the encoding gives up as soon as it is set: a progressive JPEG
// writes nothing before its last row is in, so a failing device alone would
// be noticed only then.
bool write(QImage image, QIODevice *device, int quality, const std::atomic<bool> *stop = nullptr);

} // namespace JpegWriter
