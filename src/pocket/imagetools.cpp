#include "imagetools.h"

#include "textrecognizer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace ImageTools {

namespace {

Loaded read(QImageReader &reader)
{
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(pixelLimit * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > pixelLimit)
        return {QImage(), LoadStatus::TooLarge};
    Loaded loaded;
    if (reader.read(&loaded.image) && !loaded.image.isNull())
        loaded.status = LoadStatus::Ok;
    return loaded;
}

} // namespace

Loaded loadOriented(const QString &path)
{
    QImageReader reader(path);
    return read(reader);
}

Loaded loadOriented(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader);
}

std::optional<QImage> normalized(const QImage &image, bool flatten)
{
    if (image.isNull())
        return std::nullopt;
    QImage source = image;
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace::SRgb)
        source.convertToColorSpace(QColorSpace::SRgb);
    QImage bitmap(source.size(), flatten ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(flatten ? Qt::white : Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), bitmap.size()), source);
    painter.end();
    bitmap.setColorSpace(QColorSpace::SRgb);
    return bitmap;
}

bool write(const QImage &image, const QString &path, const QByteArray &format, std::optional<double> quality)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (quality && format == "jpeg")
        writer.setQuality(int(std::lround(std::clamp(*quality, 0.0, 1.0) * 100)));
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QByteArray> pngData(const QByteArray &bytes)
{
    const Loaded loaded = loadOriented(bytes);
    if (loaded.status != LoadStatus::Ok)
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!loaded.image.save(&buffer, "png"))
        return std::nullopt;
    return png;
}

std::optional<QString> recognizeText(const QString &path, TextRecognizer &engines)
{
    const Loaded loaded = loadOriented(path);
    if (loaded.status != LoadStatus::Ok)
        return std::nullopt;
    const QStringList lines = engines.recognize(loaded.image);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

} // namespace ImageTools
