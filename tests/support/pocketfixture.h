#pragma once

// Files for the pocket tests: pictures with text, transparency or an
// orientation tag, damaged and oversized pictures, plain documents.
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <QtEndian>

namespace PocketFixture {

inline QImage textPicture(const QStringList &lines, int width = 900)
{
    QImage picture(width, 90 * int(lines.size()) + 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(40, 80 + 90 * i), lines[i]);
    return picture;
}

inline QString save(const QImage &image, const QString &path, const char *format = nullptr)
{
    return image.save(path, format) ? path : QString();
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes : QByteArray();
}

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Left half opaque red, right half fully transparent.
inline QImage halfTransparent()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(0, 0, 20, 20, Qt::red);
    return image;
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// 276 bytes: a 6 x 4 PNG followed by a text chunk whose declared length
// reaches far past the end; decoded in process, libpng takes 1.8 GB over it.
inline QByteArray damagedPng()
{
    QFile file(QStringLiteral(TAVLO_TEST_SOURCE "/fuzz/corpus/fuzz_pocket_image/png-huge-text-chunk"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PNG whose header claims width x height pixels: readers see the size
// before they would allocate anything.
inline QByteArray hugePngHeader(quint32 width, quint32 height)
{
    auto chunk = [](const QByteArray &type, const QByteArray &body) {
        QByteArray out(4, '\0');
        qToBigEndian(quint32(body.size()), out.data());
        QByteArray typed = type + body;
        QByteArray crc(4, '\0');
        qToBigEndian(crc32(typed), crc.data());
        return out + typed + crc;
    };
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8))
        + chunk("IEND", QByteArray());
}

} // namespace PocketFixture

namespace PocketFixture {

// A JPEG of `stored` with an EXIF orientation tag (6: turn 90 degrees
// clockwise to show it).
inline QByteArray jpegWithOrientation(const QImage &stored, quint16 orientation)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        stored.save(&buffer, "jpeg", 95);
    }
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);
    exif += QByteArray("\0\x01", 2);                       // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);     // Orientation, SHORT, 1
    exif += char(orientation >> 8);
    exif += char(orientation & 0xff);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4);                     // no next directory
    QByteArray segment("\xff\xe1", 2);
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace PocketFixture
