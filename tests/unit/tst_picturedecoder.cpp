// Pictures decoded in the helper process: what comes back for good pictures,
// how damaged ones, files that are no pictures and a misbehaving helper end.
#include "pocket/picturedecoder.h"
#include "pocket/pictureframe.h"
#include "support/pocketfixture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace PocketFixture;
using ImageTools::LoadStatus;

Q_DECLARE_METATYPE(LoadStatus)

namespace {

const QString helper = QStringLiteral(TAVLO_DECODE_HELPER);

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray frame(PictureFrame::Header header, const QByteArray &pixels = {})
{
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + pixels;
}

qint64 childrenPeakKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestPictureDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void keepsPixelsAndProfile();
    void refused_data();
    void refused();
    void damagedPictureStaysWithinTheHelpersLimits();
    void misbehavingHelper_data();
    void misbehavingHelper();
    void stopEndsRunningDecodes();

private:
    QTemporaryDir m_dir;
};

void TestPictureDecoder::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");

    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 20, 20, Qt::red);
    QImage palette = stored.convertToFormat(QImage::Format_Indexed8);
    QImage deep = halfTransparent().convertToFormat(QImage::Format_RGBA64);

    QTest::newRow("PNG with alpha") << encoded(halfTransparent(), "png") << "png" << QSize(40, 20) << QPoint(30, 10)
                                    << QColor(Qt::transparent);
    // Turned upright: red on top.
    QTest::newRow("JPEG turned by its tag") << jpegWithOrientation(stored, 6) << "jpg" << QSize(20, 40)
                                            << QPoint(10, 5) << QColor(Qt::red);
    QTest::newRow("PNG with a palette") << encoded(palette, "png") << "png" << QSize(40, 20) << QPoint(30, 10)
                                        << QColor(Qt::blue);
    QTest::newRow("16-bit PNG") << encoded(deep, "png") << "png" << QSize(40, 20) << QPoint(5, 10)
                                << QColor(Qt::red);
    // The extension says PNG, the content says BMP: the content wins.
    QTest::newRow("misnamed") << encoded(stored, "bmp") << "png" << QSize(40, 20) << QPoint(30, 10)
                              << QColor(Qt::blue);
}

void TestPictureDecoder::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    const PictureDecoder decoder(helper);
    const QString path = writeFile(m_dir.filePath("picture." + suffix), bytes);
    for (const ImageTools::Loaded &loaded : {decoder.load(path), decoder.load(bytes)}) {
        QCOMPARE(loaded.status, LoadStatus::Ok);
        QCOMPARE(loaded.image.size(), size);
        const QColor got = loaded.image.pixelColor(at);
        QVERIFY2(qAbs(got.red() - colour.red()) < 16 && qAbs(got.green() - colour.green()) < 16
                     && qAbs(got.blue() - colour.blue()) < 16 && qAbs(got.alpha() - colour.alpha()) < 16,
                 qPrintable(got.name(QColor::HexArgb)));
    }
}

void TestPictureDecoder::keepsPixelsAndProfile()
{
    // A picture in another colour space arrives as it is, with its profile:
    // a pasted picture is staged unchanged, conversions convert once.
    QImage wide(30, 10, QImage::Format_RGBA64);
    wide.fill(QColor(200, 120, 40, 180));
    wide.setColorSpace(QColorSpace(QColorSpace::Primaries::AdobeRgb, 2.2f));
    const QString path = writeFile(m_dir.filePath("wide.png"), encoded(wide, "png"));
    const QImage here(path);
    QVERIFY(here.colorSpace().isValid());
    const ImageTools::Loaded loaded = PictureDecoder(helper).load(path);
    QCOMPARE(loaded.status, LoadStatus::Ok);
    QCOMPARE(loaded.image.format(), here.format());
    QCOMPARE(loaded.image, here);
    QCOMPARE(loaded.image.colorSpace(), here.colorSpace());
}

void TestPictureDecoder::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<LoadStatus>("status");

    const QString fifo = m_dir.filePath("waiting.png");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString zero = m_dir.filePath("endless.png");
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    QVERIFY(QDir(m_dir.path()).mkdir("folder.png"));

    QTest::newRow("text chunk past the end") << writeFile(m_dir.filePath("damaged.png"), damagedPng())
                                             << LoadStatus::Unreadable;
    QTest::newRow("truncated") << writeFile(m_dir.filePath("cut.png"), encoded(halfTransparent(), "png").left(60))
                               << LoadStatus::Unreadable;
    QTest::newRow("not a picture") << writeFile(m_dir.filePath("notes.png"), "just some words")
                                   << LoadStatus::Unreadable;
    QTest::newRow("20000 x 20000") << writeFile(m_dir.filePath("huge.png"), hugePngHeader(20000, 20000))
                                   << LoadStatus::TooLarge;
    // Never opened for reading: neither waits for a writer nor reads forever.
    QTest::newRow("FIFO") << fifo << LoadStatus::Unreadable;
    QTest::newRow("link to /dev/zero") << zero << LoadStatus::Unreadable;
    QTest::newRow("folder") << m_dir.filePath("folder.png") << LoadStatus::Unreadable;
    QTest::newRow("missing") << m_dir.filePath("gone.png") << LoadStatus::Unreadable;
}

void TestPictureDecoder::refused()
{
    QFETCH(QString, path);
    QFETCH(LoadStatus, status);
    const PictureDecoder decoder(helper);
    const ImageTools::Loaded loaded = decoder.load(path);
    QCOMPARE(loaded.status, status);
    QVERIFY(loaded.image.isNull());
}

void TestPictureDecoder::damagedPictureStaysWithinTheHelpersLimits()
{
    // Decoded in process, this picture of 276 bytes makes libpng take 1.8 GB.
    const QByteArray bytes = damagedPng();
    QCOMPARE(bytes.size(), 276);
    // Unbounded, the helper would pass 300 MB within a few seconds.
    const PictureDecoder decoder(helper, 10s);
    QCOMPARE(decoder.load(bytes).status, LoadStatus::Unreadable);
    QVERIFY2(childrenPeakKiB() < 300 * 1024, qPrintable(QString::number(childrenPeakKiB())));
}

void TestPictureDecoder::misbehavingHelper_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<LoadStatus>("status");

    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    const QByteArray pixels(reinterpret_cast<const char *>(two.constBits()), two.sizeInBytes());
    const PictureFrame::Header good = PictureFrame::header(PictureFrame::Status::Ok, two);

    auto changed = [&](auto change) {
        PictureFrame::Header header = good;
        change(header);
        return header;
    };
    QTest::newRow("a good frame") << frame(good, pixels) << LoadStatus::Ok;
    QTest::newRow("nothing") << QByteArray() << LoadStatus::Unreadable;
    QTest::newRow("half a header") << frame(good).left(10) << LoadStatus::Unreadable;
    QTest::newRow("pixels cut short") << frame(good, pixels.left(5)) << LoadStatus::Unreadable;
    QTest::newRow("wrong magic") << frame(changed([](auto &h) { h.magic[0] = 'X'; }), pixels)
                                 << LoadStatus::Unreadable;
    QTest::newRow("negative width") << frame(changed([](auto &h) { h.width = -2; }), pixels)
                                    << LoadStatus::Unreadable;
    QTest::newRow("a palette format") << frame(changed([](auto &h) { h.format = QImage::Format_Indexed8; }), pixels)
                                      << LoadStatus::Unreadable;
    QTest::newRow("no such format") << frame(changed([](auto &h) { h.format = 9999; }), pixels)
                                    << LoadStatus::Unreadable;
    QTest::newRow("beyond the pixel limit")
        << frame(changed([](auto &h) { h.width = 65535; h.height = 65535; }), pixels) << LoadStatus::TooLarge;
    QTest::newRow("unknown status") << frame(changed([](auto &h) { h.status = 7; }), pixels)
                                    << LoadStatus::Unreadable;
    QTest::newRow("a profile beyond belief") << frame(changed([](auto &h) { h.iccSize = 1u << 31; }), pixels)
                                             << LoadStatus::Unreadable;
    QTest::newRow("a profile cut short") << frame(changed([](auto &h) { h.iccSize = 100; }), pixels.left(4))
                                         << LoadStatus::Unreadable;
}

void TestPictureDecoder::misbehavingHelper()
{
    QFETCH(QByteArray, answer);
    QFETCH(LoadStatus, status);
    // A stand-in helper that answers with these bytes, whatever it is given.
    const QString answerFile = writeFile(m_dir.filePath("answer"), answer);
    const QString script = writeFile(m_dir.filePath("answering-helper"),
                                     "#!/bin/sh\nexec cat '" + QFile::encodeName(answerFile) + "'\n");
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    const PictureDecoder decoder(script);
    const ImageTools::Loaded loaded = decoder.load(encoded(halfTransparent(), "png"));
    QCOMPARE(loaded.status, status);
    QCOMPARE(loaded.image.isNull(), status != LoadStatus::Ok);
    if (status == LoadStatus::Ok) {
        QCOMPARE(loaded.image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(loaded.image.pixel(1, 0), qRgb(0, 0, 255));
    }
}

void TestPictureDecoder::stopEndsRunningDecodes()
{
    // A helper that never answers: the time limit ends it...
    const QString script = writeFile(m_dir.filePath("silent-helper"), "#!/bin/sh\nexec sleep 600\n");
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    const PictureDecoder impatient(script, 300ms);
    QCOMPARE(impatient.load(QByteArray("x")).status, LoadStatus::Unreadable);

    // ...and stop() ends it long before its own.
    PictureDecoder decoder(script, 600s);
    QFuture<ImageTools::Loaded> running = QtConcurrent::run([&] { return decoder.load(QByteArray("x")); });
    QTest::qWait(200);
    QVERIFY(!running.isFinished());
    decoder.stop();
    QTRY_VERIFY_WITH_TIMEOUT(running.isFinished(), 10000);
    QCOMPARE(running.result().status, LoadStatus::Unreadable);
    // Nothing starts after it.
    QCOMPARE(decoder.load(encoded(halfTransparent(), "png")).status, LoadStatus::Unreadable);
}

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
