#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>

// What the decoding helper process hands back through its pipe: a fixed
// header, then the pixels row by row in the layout QImage gives that format.
// The helper has already turned the picture into sRGB, so no colour profile
// travels: parsing one would be decoding outside input again.
// The helper decodes pictures from outside, so a damaged or hostile picture
// may have taken it over: everything in a frame is checked before use.
namespace PictureFrame {

enum class Status : uint32_t { Ok = 0, Unreadable = 1, TooLarge = 2 };

// The decoder read the picture but complained: the file ends early or has
// damaged parts, which it filled in (JPEG fills them grey).
inline constexpr uint32_t incompleteFlag = 1;

struct Header
{
    char magic[8];
    uint32_t status;
    int32_t width;
    int32_t height;
    int32_t format;
    uint32_t flags;
    uint32_t reserved;
};
static_assert(sizeof(Header) == 32);

Header header(Status status, const QImage &image = QImage(), uint32_t flags = 0);

struct Layout
{
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    bool incomplete = false;
    qint64 bytes = 0; // of the pixels that follow
};

// The layout a header announces, or nothing when it is no valid frame header
// or its picture is larger than maxPixels. status is set either way.
std::optional<Layout> parse(const Header &header, qint64 maxPixels, Status *status);

// The formats a frame carries: 8-bit grey, RGB and RGB with alpha, so that
// a frame never holds more than four bytes a pixel.
bool carriable(QImage::Format format);
// The carriable format the helper turns a decoded picture of this format into.
QImage::Format carriedAs(QImage::Format format, bool hasAlpha);

// Turns a decoded picture into what a frame carries: sRGB colours with no
// profile, in the carriable format carriedAs() names. False when that fails.
bool carry(QImage &image);

// Bytes of one row of pixels, as QImage lays them out (32-bit aligned).
qint64 bytesPerLine(int width, QImage::Format format);

} // namespace PictureFrame
