#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <optional>

// Stateless picture routines of the pocket; safe on any thread.
namespace ImageTools {

// Larger pictures are refused instead of exhausting memory (64 MP is what
// Qt's own allocation limit of 256 MB holds in 32-bit pixels).
inline constexpr qint64 pixelLimit = 64'000'000;

// DecoderMissing: the helper program that decodes pictures is not there
// (or can't be run), so no picture can be read.
enum class LoadStatus { Ok, Unreadable, TooLarge, DecoderMissing };

struct Loaded
{
    QImage image;
    LoadStatus status = LoadStatus::Unreadable;
    // Decoded, but the decoder filled in parts it could not read (a file cut
    // short): the picture is not what its owner made.
    bool incomplete = false;
};

// Turns the picture into plain 8-bit RGB in sRGB, in place where its format
// allows (a large picture is not held twice); with flatten, onto opaque
// white (JPEG has no alpha: transparent areas must not come out black).
std::optional<QImage> normalized(QImage image, bool flatten);

// Writes all or nothing: the file appears under its name only when it is
// complete. Quality 0...1 counts for JPEG only. A JPEG is written by
// JpegWriter: an image handed over alone (moved in) loses its pixels while
// they are written, so that it and the encoder's buffer are not both held
// whole.
// With stop, the writing gives up as soon as it is set (at quit: nothing
// waits for an encoder then).
bool write(QImage image, const QString &path, const QByteArray &format, std::optional<double> quality,
           const std::atomic<bool> *stop = nullptr);

// The bytes of a picture as PNG (a PNG as it is), given what decoding them
// gave; nothing when they are no picture.
std::optional<QByteArray> pngData(const QByteArray &bytes, const Loaded &loaded);
// pngData() keeps these bytes as they came: a PNG that decodes whole.
bool keptAsPng(const QByteArray &bytes, const Loaded &loaded);

} // namespace ImageTools
