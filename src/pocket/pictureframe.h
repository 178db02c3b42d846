#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>

// What the decoding helper process hands back through its pipe: a fixed
// header, the picture's colour profile (ICC) when it has one, then the pixels
// row by row in the layout QImage gives that format.
// The helper decodes pictures from outside, so a damaged or hostile picture
// may have taken it over: everything in a frame is checked before use.
namespace PictureFrame {

enum class Status : uint32_t { Ok = 0, Unreadable = 1, TooLarge = 2 };

struct Header
{
    char magic[8];
    uint32_t status;
    int32_t width;
    int32_t height;
    int32_t format;
    uint32_t iccSize;
    uint32_t reserved;
};
static_assert(sizeof(Header) == 32);

// A profile larger than this is no honest one.
inline constexpr uint32_t maxIccSize = 4 * 1024 * 1024;

Header header(Status status, const QImage &image = QImage(), uint32_t iccSize = 0);

struct Layout
{
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    uint32_t iccSize = 0;
};

// The layout a header announces, or nothing when it is no valid frame header
// or its picture is larger than maxPixels. status is set either way.
std::optional<Layout> parse(const Header &header, qint64 maxPixels, Status *status);

// The formats a frame may carry: no colour table, so the pixels alone are
// the picture.
bool carriable(QImage::Format format);

} // namespace PictureFrame
