#include "pictureframe.h"

#include <cstring>

namespace PictureFrame {

namespace {
constexpr char magicBytes[8] = {'T', 'A', 'V', 'L', 'O', 'P', 'I', 'C'};
}

bool carriable(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return false;
    default:
        return format > QImage::Format_Invalid && format < QImage::NImageFormats;
    }
}

Header header(Status status, const QImage &image, uint32_t iccSize)
{
    Header h {};
    std::memcpy(h.magic, magicBytes, sizeof magicBytes);
    h.status = uint32_t(status);
    if (status == Status::Ok) {
        h.width = image.width();
        h.height = image.height();
        h.format = image.format();
        h.iccSize = iccSize;
    }
    return h;
}

std::optional<Layout> parse(const Header &h, qint64 maxPixels, Status *status)
{
    *status = Status::Unreadable;
    if (std::memcmp(h.magic, magicBytes, sizeof magicBytes) != 0)
        return std::nullopt;
    if (h.status == uint32_t(Status::TooLarge))
        *status = Status::TooLarge;
    if (h.status != uint32_t(Status::Ok))
        return std::nullopt;
    if (h.width < 1 || h.height < 1 || !carriable(QImage::Format(h.format)) || h.iccSize > maxIccSize)
        return std::nullopt;
    if (qint64(h.width) * h.height > maxPixels) {
        *status = Status::TooLarge;
        return std::nullopt;
    }
    *status = Status::Ok;
    return Layout{QSize(h.width, h.height), QImage::Format(h.format), h.iccSize};
}

} // namespace PictureFrame
