#include "imagetools.h"

#include "jpegwriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace ImageTools {

std::optional<QImage> normalized(QImage image, bool flatten)
{
    if (image.isNull())
        return std::nullopt;
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb)
        image.convertToColorSpace(QColorSpace::SRgb);
    if (!flatten) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else if (!image.hasAlphaChannel()) {
        image.convertTo(QImage::Format_RGB32);
    } else {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        // Over opaque white: a premultiplied channel gains what alpha leaves.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int rest = 255 - qAlpha(line[x]);
                line[x] = qRgb(qRed(line[x]) + rest, qGreen(line[x]) + rest, qBlue(line[x]) + rest);
            }
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    if (image.isNull())
        return std::nullopt;
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

namespace {
// A file whose writes fail once stop is set: the encoder writing it gives up
// at its next write, and the file is never committed.
class StoppableFile : public QSaveFile
{
public:
    StoppableFile(const QString &path, const std::atomic<bool> *stop) : QSaveFile(path), m_stop(stop) {}

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            return -1;
        return QSaveFile::writeData(data, size);
    }

private:
    const std::atomic<bool> *m_stop;
};
} // namespace

bool write(QImage image, const QString &path, const QByteArray &format, std::optional<double> quality,
           const std::atomic<bool> *stop)
{
    StoppableFile file(path, stop);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool written = false;
    if (format == "jpeg") {
        // Qt's writer default, when no quality is asked for.
        const int percent = quality ? int(std::lround(std::clamp(*quality, 0.0, 1.0) * 100)) : 75;
        written = JpegWriter::write(std::move(image), &file, percent, stop);
    } else {
        written = QImageWriter(&file, format).write(image);
    }
    if (!written || (stop && stop->load())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QByteArray> pngData(const QByteArray &bytes, const Loaded &loaded)
{
    if (loaded.status != LoadStatus::Ok)
        return std::nullopt;
    if (keptAsPng(bytes, loaded))
        return bytes;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!loaded.image.save(&buffer, "png"))
        return std::nullopt;
    return png;
}

bool keptAsPng(const QByteArray &bytes, const Loaded &loaded)
{
    // The decoded copy is 8-bit sRGB, which would lose depth and the
    // picture's own colour space.
    return loaded.status == LoadStatus::Ok && !loaded.incomplete && bytes.startsWith("\x89PNG\r\n\x1a\n");
}

} // namespace ImageTools
