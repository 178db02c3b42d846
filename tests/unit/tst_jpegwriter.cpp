// JPEG output: the same pixels, quality, chroma subsampling and metadata as
// Qt's own JPEG writer gives, in a smaller file; pictures shared with others
// keep their pixels; a device that stops taking bytes fails the write.
#include "pocket/jpegwriter.h"
#include "support/screenshotfixture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Gradients under grain, as a photo has.
QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24u));
            line[x] = qRgb((x * 255 / image.width() + grain) & 0xff, (y * 255 / image.height() + grain) & 0xff,
                           ((x + y) % 256 + grain) & 0xff);
        }
    }
    return image;
}

QByteArray ours(QImage image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return JpegWriter::write(std::move(image), &buffer, quality) ? bytes : QByteArray();
}

QByteArray qts(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// The segments before the first scan, marker by marker (0xFFxx as a number).
QList<std::pair<int, QByteArray>> headerSegments(const QByteArray &jpeg)
{
    QList<std::pair<int, QByteArray>> segments;
    qsizetype at = 2; // past SOI
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xff) {
        const int marker = quint8(jpeg[at + 1]);
        const int length = quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]);
        segments.append({marker, jpeg.mid(at + 4, length - 2)});
        if (marker == 0xda)
            break;
        at += 2 + length;
    }
    return segments;
}

QList<std::pair<int, QByteArray>> only(const QList<std::pair<int, QByteArray>> &segments, QList<int> markers)
{
    QList<std::pair<int, QByteArray>> kept;
    for (const auto &segment : segments) {
        if (markers.contains(segment.first))
            kept.append(segment);
    }
    return kept;
}

// Takes bytes until it has `room` of them, then refuses.
class FillingDevice : public QIODevice
{
public:
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        if (length > m_room)
            return -1;
        m_room -= length;
        return length;
    }

private:
    qint64 m_room;
};

} // namespace

class TestJpegWriter : public QObject
{
    Q_OBJECT

private slots:
    void samePixelsAsQtsWriter_data();
    void samePixelsAsQtsWriter();
    void sameQualitySubsamplingAndMetadata();
    void sharedPictureKeepsItsPixels();
    void deviceThatStopsTakingBytes();
};

void TestJpegWriter::samePixelsAsQtsWriter_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("smaller");
    // Several megabytes: rows are handed back while the encoder works.
    QTest::newRow("photo, 1600 x 1200") << photo({1600, 1200}) << 78 << true;
    QTest::newRow("screenshot") << ScreenshotFixture::screenshot() << 78 << true;
    QTest::newRow("screenshot, quality 90") << ScreenshotFixture::screenshot() << 90 << true;
    // Edges that fill no whole block of 16 x 16 pixels.
    QTest::newRow("37 x 23") << photo({37, 23}) << 78 << false;
    QTest::newRow("one pixel") << photo({1, 1}) << 78 << false;
    QTest::newRow("a strip 3000 x 3") << photo({3000, 3}) << 78 << false;
    QImage halfClear(200, 100, QImage::Format_ARGB32);
    halfClear.fill(QColor(20, 120, 220, 90));
    QTest::newRow("alpha channel, not premultiplied") << halfClear << 78 << false;
    QTest::newRow("RGB888") << photo({300, 200}).convertToFormat(QImage::Format_RGB888) << 78 << false;
}

void TestJpegWriter::samePixelsAsQtsWriter()
{
    QFETCH(QImage, picture);
    QFETCH(int, quality);
    QFETCH(bool, smaller);
    const QByteArray before = qts(picture, quality);
    // With no other holder of its pixels, as the pocket hands it over.
    QImage alone = picture.copy();
    QVERIFY(alone.isDetached());
    const QByteArray now = ours(std::move(alone), quality);
    QVERIFY(!now.isEmpty());
    const QImage expected = QImage::fromData(before, "jpeg");
    const QImage decoded = QImage::fromData(now, "jpeg");
    QCOMPARE(decoded.size(), expected.size());
    QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    if (smaller)
        QVERIFY2(now.size() < before.size(), qPrintable(QStringLiteral("%1 against %2").arg(now.size()).arg(before.size())));
}

void TestJpegWriter::sameQualitySubsamplingAndMetadata()
{
    QImage picture = photo({320, 240});
    picture.setColorSpace(QColorSpace(QColorSpace::Primaries::AdobeRgb, 2.2f));
    picture.setText(QStringLiteral("Description"), QStringLiteral("Harbour at dusk"));
    picture.setText(QStringLiteral("Author"), QStringLiteral("R\u00f8nne"));
    picture.setDotsPerMeterX(11811); // 300 dpi
    picture.setDotsPerMeterY(5906);
    const auto before = headerSegments(qts(picture, 78));
    const auto now = headerSegments(ours(picture, 78));
    // JFIF with the density, comments, the colour profile, quantisation
    // tables, in that order and byte for byte.
    const QList<int> kept{0xe0, 0xfe, 0xe2, 0xdb};
    QVERIFY(only(before, kept).size() >= 5);
    QCOMPARE(only(now, kept), only(before, kept));
    // The frame: size, components and their sampling, now progressive.
    const auto frame = only(before, {0xc0});
    QCOMPARE(frame.size(), 1);
    QCOMPARE(only(now, {0xc0}).size(), 0);
    QCOMPARE(only(now, {0xc2}).value(0).second, frame.first().second);
}

void TestJpegWriter::sharedPictureKeepsItsPixels()
{
    const QImage picture = photo({1600, 1200});
    const QImage pristine = picture.copy();
    QImage shared = picture;
    QVERIFY(!ours(std::move(shared), 78).isEmpty());
    QCOMPARE(picture, pristine);
}

void TestJpegWriter::deviceThatStopsTakingBytes()
{
    for (qint64 room : {0, 100, 70'000}) {
        FillingDevice device(room);
        QVERIFY(!JpegWriter::write(photo({800, 600}), &device, 78));
    }
    QBuffer closed;
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): device not open");
    QVERIFY(!JpegWriter::write(photo({80, 60}), &closed, 78));
    QVERIFY(!JpegWriter::write(QImage(), &closed, 78));

    // Told to stop (Tavlo is quitting): nothing is encoded, let alone written.
    QByteArray bytes;
    QBuffer open(&bytes);
    QVERIFY(open.open(QIODevice::WriteOnly));
    const std::atomic<bool> stop = true;
    QVERIFY(!JpegWriter::write(photo({800, 600}), &open, 78, &stop));
    QVERIFY(bytes.isEmpty());
}

QTEST_MAIN(TestJpegWriter)
#include "tst_jpegwriter.moc"
