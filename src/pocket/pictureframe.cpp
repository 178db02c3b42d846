/*
 * Builds and checks the fixed header of a picture frame and prepares pictures to fit one. carry()
 * turns a decoded QImage into sRGB without a profile, in the format carriedAs() picks. header()
 * fills in a header for a status and a picture. parse() checks a received header field by field
 * and derives the pixel byte count from width, height and format through bytesPerLine().
 */
#include "pictureframe.h"

#include <QColorSpace>
#include <cstring>

namespace PictureFrame {

namespace {
constexpr char magicBytes[8] = {'T', 'A', 'V', 'L', 'O', 'P', 'I', 'C'};
}

bool carriable(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 || format == QImage::Format_Grayscale8;
}

QImage::Format carriedAs(QImage::Format format, bool hasAlpha)
{
    // 8-bit and 16-bit grey become 8-bit grey. Anything else becomes 32-bit RGB, with alpha only
    // when the picture has an alpha channel.
    if (format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16)
        return QImage::Format_Grayscale8;
    return hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

bool carry(QImage &image)
{
    if (image.isNull())
        return false;
    // Converts only from a valid, different colour space. A picture without a valid colour space
    // is left as it is, and the profile is dropped either way.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb)
        image.convertToColorSpace(QColorSpace::SRgb);
    image.setColorSpace(QColorSpace());
    const QImage::Format carried = carriedAs(image.format(), image.hasAlphaChannel());
    if (image.format() != carried)
        image.convertTo(carried);
    // False when the conversion produced a null picture or some other format.
    return !image.isNull() && image.format() == carried;
}

qint64 bytesPerLine(int width, QImage::Format format)
{
    const int depth = format == QImage::Format_Grayscale8 ? 8 : 32;
    // Rows are padded to 32 bits. Width 3 in grey is 24 bits, rounded up to 4 bytes; width 3 at 32
    // bits is 12 bytes.
    return (qint64(width) * depth + 31) / 32 * 4;
}

Header header(Status status, const QImage &image, uint32_t flags)
{
    // Zero-initialised, so reserved is 0 and, for any status but Ok, so are the size, format and
    // flags.
    Header h {};
    std::memcpy(h.magic, magicBytes, sizeof magicBytes);
    h.status = uint32_t(status);
    if (status == Status::Ok) {
        h.width = image.width();
        h.height = image.height();
        h.format = image.format();
        h.flags = flags;
    }
    return h;
}

std::optional<Layout> parse(const Header &h, qint64 maxPixels, Status *status)
{
    *status = Status::Unreadable;
    if (std::memcmp(h.magic, magicBytes, sizeof magicBytes) != 0)
        return std::nullopt;
    // TooLarge is passed on as the status while the function still returns nothing.
    if (h.status == uint32_t(Status::TooLarge))
        *status = Status::TooLarge;
    if (h.status != uint32_t(Status::Ok))
        return std::nullopt;
    // Compared as a number: a value beyond the enumeration is no QImage::Format at all.
    const bool known = h.format == QImage::Format_RGB32 || h.format == QImage::Format_ARGB32
                       || h.format == QImage::Format_Grayscale8;
    // flags may hold nothing but incompleteFlag, and reserved must be 0.
    if (h.width < 1 || h.height < 1 || !known || (h.flags & ~incompleteFlag) != 0
        || h.reserved != 0)
        return std::nullopt;
    // Multiplied in 64 bits, because 50000 × 50000 = 2,500,000,000 does not fit an int32.
    if (qint64(h.width) * h.height > maxPixels) {
        *status = Status::TooLarge;
        return std::nullopt;
    }
    *status = Status::Ok;
    const QImage::Format format = QImage::Format(h.format);
    // For example, 1000 × 500 in RGB32 gives 4000 bytes a row × 500 rows = 2,000,000 bytes of
    // pixels.
    return Layout{QSize(h.width, h.height), format, (h.flags & incompleteFlag) != 0,
                  bytesPerLine(h.width, format) * h.height};
}

} // namespace PictureFrame
