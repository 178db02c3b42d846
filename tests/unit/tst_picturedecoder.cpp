// Pictures decoded in the helper process: what comes back for good pictures,
// how damaged ones, files that are no pictures and a misbehaving helper end;
// and Tavlo's own pictures, decoded without it.
#include "pocket/ownpicture.h"
#include "pocket/picturedecoder.h"
#include "pocket/pictureframe.h"
#include "support/pocketfixture.h"

#include <QColorSpace>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace PocketFixture;
using ImageTools::LoadStatus;

// Registered as a metatype so that LoadStatus can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(LoadStatus)

namespace {

// Path to the real decoding helper, set at compile time by the TAVLO_DECODE_HELPER macro; tests
// that write their own scripts pass those scripts to the decoder instead.
const QString helper = QStringLiteral(TAVLO_DECODE_HELPER);

// Builds a helper answer byte for byte: the header struct's in-memory bytes followed by the
// pixels. With no pixels it is a bare header, which rows cut shorter or leave without pixels.
QByteArray frame(PictureFrame::Header header, const QByteArray &pixels = {})
{
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + pixels;
}

// Peak resident size of the largest waited-for child of this process so far, in KiB as Linux
// reports ru_maxrss. Helpers run by earlier tests are counted too, so a check against it bounds
// every one of them. If getrusage fails, the zeroed struct yields 0.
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
    void arrivesInSrgb();
    void incompletePictureIsMarked_data();
    void incompletePictureIsMarked();
    void refused_data();
    void refused();
    void missingHelper();
    void helperGetsNothingItDoesNotNeed();
    void damagedPictureStaysWithinTheHelpersLimits();
    void misbehavingHelper_data();
    void misbehavingHelper();
    void stopEndsRunningDecodes();
    void ownPictureDecodesAsTheHelperDoes_data();
    void ownPictureDecodesAsTheHelperDoes();
    void ownPictureOnlyAsWritten_data();
    void ownPictureOnlyAsWritten();

private:
    // The shared folder that every test writes into; it lives as long as the test object, so files
    // from earlier rows and tests may still be there.
    QTemporaryDir m_dir;
};

void TestPictureDecoder::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");

    // 40×20 with the left half red and the right half blue, so (30, 10) is blue. Tag 6 turns it a
    // quarter turn to 20×40 with the red half on top, which puts (10, 5) in red.
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 20, 20, Qt::red);
    QImage palette = stored.convertToFormat(QImage::Format_Indexed8);
    // The fixture's half-transparent picture at 16 bits per channel; the expected colours for this
    // row and the alpha row come from that picture.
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
    // In a colour space of its own and large enough that Qt converts it to
    // sRGB on several threads, each with an event dispatcher of its own:
    // the helper's system-call filter must let them start.
    QImage wide(1200, 300, QImage::Format_RGBA64);
    wide.fill(QColor(0, 0, 255));
    // sRGB primaries with a plain 2.2 curve; 0 and 255 stay at the ends under any power curve, so
    // pure blue is still expected to come out blue after conversion.
    wide.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, 2.2f));
    QTest::newRow("16-bit PNG converted on threads") << encoded(wide, "png") << "png" << QSize(1200, 300)
                                                     << QPoint(600, 150) << QColor(Qt::blue);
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
    // The same bytes are loaded both as a file and from memory; each load must give the size and
    // colour expected for the row.
    const QString path = writeFile(m_dir.filePath("picture." + suffix), bytes);
    // Both loads run before either result is checked.
    for (const ImageTools::Loaded &loaded : {decoder.load(path), decoder.load(bytes)}) {
        QCOMPARE(loaded.status, LoadStatus::Ok);
        QCOMPARE(loaded.image.size(), size);
        const QColor got = loaded.image.pixelColor(at);
        // Each channel, alpha included, may differ by up to 15, which allows for JPEG loss and
        // rounding in conversions; on failure the colour is shown as #AARRGGBB.
        QVERIFY2(qAbs(got.red() - colour.red()) < 16 && qAbs(got.green() - colour.green()) < 16
                     && qAbs(got.blue() - colour.blue()) < 16 && qAbs(got.alpha() - colour.alpha()) < 16,
                 qPrintable(got.name(QColor::HexArgb)));
    }
}

void TestPictureDecoder::arrivesInSrgb()
{
    // A picture in another colour space arrives converted by the helper, in
    // 8-bit sRGB: no profile from outside is read here.
    QImage wide(30, 10, QImage::Format_RGBA64);
    wide.fill(QColor(200, 120, 40, 180));
    wide.setColorSpace(QColorSpace(QColorSpace::Primaries::AdobeRgb, 2.2f));
    const QString path = writeFile(m_dir.filePath("wide.png"), encoded(wide, "png"));
    // The reference is computed here with Qt, from the same file, only to compare against; the
    // helper's result must match it to within 1 per colour channel, with alpha exact.
    const QImage expected = QImage(path).convertedToColorSpace(QColorSpace::SRgb).convertToFormat(QImage::Format_ARGB32);
    const ImageTools::Loaded loaded = PictureDecoder(helper).load(path);
    QCOMPARE(loaded.status, LoadStatus::Ok);
    QCOMPARE(loaded.image.format(), QImage::Format_ARGB32);
    // The result carries no colour space of its own; its pixels are already sRGB.
    QVERIFY(!loaded.image.colorSpace().isValid());
    const QColor got = loaded.image.pixelColor(3, 3);
    const QColor want = expected.pixelColor(3, 3);
    QVERIFY2(qAbs(got.red() - want.red()) <= 1 && qAbs(got.green() - want.green()) <= 1
                 && qAbs(got.blue() - want.blue()) <= 1 && got.alpha() == want.alpha(),
             qPrintable(got.name(QColor::HexArgb) + " " + want.name(QColor::HexArgb)));
    // The conversion did something: Adobe RGB's orange is not sRGB's.
    QVERIFY(got != QColor(200, 120, 40, 180));
}

void TestPictureDecoder::incompletePictureIsMarked_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("incomplete");
    QImage stripes(400, 300, QImage::Format_RGB32);
    // 8-pixel squares alternate between light and dark across the whole 400×300 picture, so the
    // lost half of a cut file leaves visible gaps instead of a flat area.
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 8 + y / 8) % 2 ? qRgb(250, 250, 250) : qRgb(10, 40, 90));
    const QByteArray jpeg = encoded(stripes, "jpeg");
    QTest::newRow("whole JPEG") << jpeg << false;
    // libjpeg fills what is missing with grey and reads "successfully".
    QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2) << true;
}

void TestPictureDecoder::incompletePictureIsMarked()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, incomplete);
    const ImageTools::Loaded loaded = PictureDecoder(helper).load(bytes);
    // A cut JPEG still comes back as Ok with an image; only the incomplete flag tells it apart
    // from a whole one.
    QCOMPARE(loaded.status, LoadStatus::Ok);
    QCOMPARE(loaded.incomplete, incomplete);
}

void TestPictureDecoder::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<LoadStatus>("status");

    const QString fifo = m_dir.filePath("waiting.png");
    // Every special file here is named .png, so only its kind, not its name, can be the reason for
    // refusing it.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString zero = m_dir.filePath("endless.png");
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    QVERIFY(QDir(m_dir.path()).mkdir("folder.png"));

    QTest::newRow("text chunk past the end") << writeFile(m_dir.filePath("damaged.png"), damagedPng())
                                             << LoadStatus::Unreadable;
    // Only the first 60 bytes of a valid PNG are kept.
    QTest::newRow("truncated") << writeFile(m_dir.filePath("cut.png"), encoded(halfTransparent(), "png").left(60))
                               << LoadStatus::Unreadable;
    QTest::newRow("not a picture") << writeFile(m_dir.filePath("notes.png"), "just some words")
                                   << LoadStatus::Unreadable;
    // A header claiming 20000×20000, which is 400 million pixels, must be refused as too large
    // instead of being decoded.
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
    // No refusal may come with a partial image.
    QVERIFY(loaded.image.isNull());
}

void TestPictureDecoder::missingHelper()
{
    // Not the damaged picture: the decoder itself is what's missing.
    for (const QString &missing : {m_dir.filePath("no-such-helper"), QString()}) {
        const PictureDecoder decoder(missing);
        // The bytes are a valid PNG, so DecoderMissing can only come from the missing or empty
        // helper path.
        QCOMPARE(decoder.load(encoded(halfTransparent(), "png")).status, LoadStatus::DecoderMissing);
    }
}

void TestPictureDecoder::helperGetsNothingItDoesNotNeed()
{
    // A descriptor this process holds without close-on-exec, as one
    // inherited from a desktop would be.
    const int devNull = ::open("/dev/null", O_RDONLY);
    // F_DUPFD returns the lowest free descriptor at or above 200 with close-on-exec cleared, so it
    // stays open across exec unless the decoder closes it. If open failed, both calls return −1
    // and the check below fails.
    const int inherited = ::fcntl(devNull, F_DUPFD, 200);
    ::close(devNull);
    QVERIFY(inherited >= 200);
    // Closes the descriptor on every way out of the test, including a failed check's early return.
    auto closeInherited = qScopeGuard([&] { ::close(inherited); });
    qputenv("TAVLO_SECRET_OF_THE_USER", "1");

    // A stand-in helper that writes down its environment and the
    // descriptors ls gets from it: 0, 1, 2, the folder ls lists, and the
    // shell's own copy of its script (10, for dash), nothing else.
    const QByteArray environment = QFile::encodeName(m_dir.filePath("environment"));
    const QByteArray descriptors = QFile::encodeName(m_dir.filePath("descriptors"));
    // The script ignores its input and answers nothing usable, so the result of the load at the
    // next call but one is not checked; only the two files it leaves behind are.
    const QString script = writeFile(m_dir.filePath("reporting-helper"),
                                     "#!/bin/sh\nenv > '" + environment + "'\nls -1 /proc/self/fd > '"
                                         + descriptors + "'\n");
    // The owner needs read as well as execute, since the shell has to read the script.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    PictureDecoder(script).load(encoded(halfTransparent(), "png"));
    QFile fds(QFile::decodeName(descriptors));
    QFile env(QFile::decodeName(environment));
    QVERIFY(fds.open(QIODevice::ReadOnly) && env.open(QIODevice::ReadOnly));
    const QByteArray listed = fds.readAll();
    QVERIFY(listed.startsWith("0\n1\n"));
    // Every descriptor the helper holds must be in the allowed set; descriptor 200 or any other
    // inherited one fails the test and prints the whole list.
    for (const QByteArray &fd : listed.split('\n')) {
        if (!fd.isEmpty())
            QVERIFY2(QList<QByteArray>({"0", "1", "2", "3", "10"}).contains(fd), listed.constData());
    }
    const QByteArray names = env.readAll();
    // Neither the variable set above nor HOME may reach the helper, which shows that its
    // environment is not simply copied from this process.
    QVERIFY2(!names.contains("TAVLO_SECRET_OF_THE_USER") && !names.contains("HOME="), names.constData());

    // The real helper confines itself: no new privileges, no files opened,
    // no sockets, no processes.
    QProcess check;
    check.start(helper, {QStringLiteral("--check-sandbox")});
    // The check must finish within 10 s and exit normally with code 0.
    QVERIFY(check.waitForFinished(10000));
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QCOMPARE(check.exitCode(), 0);
}

void TestPictureDecoder::damagedPictureStaysWithinTheHelpersLimits()
{
    // Decoded in process, this picture of 276 bytes makes libpng take 1.8 GB.
    const QByteArray bytes = damagedPng();
    // The size pins the fixture, so the test keeps exercising the same damaged picture.
    QCOMPARE(bytes.size(), 276);
    // Unbounded, the helper would pass 300 MB within a few seconds.
    const PictureDecoder decoder(helper, 10s);
    QCOMPARE(decoder.load(bytes).status, LoadStatus::Unreadable);
    // 300 × 1024 KiB is 300 MiB; the peak is read a second time only to show it when the check
    // fails.
    QVERIFY2(childrenPeakKiB() < 300 * 1024, qPrintable(QString::number(childrenPeakKiB())));
}

void TestPictureDecoder::misbehavingHelper_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<LoadStatus>("status");

    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    // Two RGB32 pixels, 8 bytes, exactly as the real helper would send them after the header.
    const QByteArray pixels(reinterpret_cast<const char *>(two.constBits()), two.sizeInBytes());
    // The header comes from the real frame builder, so each changed row below differs from a good
    // answer in that one field only.
    const PictureFrame::Header good = PictureFrame::header(PictureFrame::Status::Ok, two);

    // Copies the good header and applies one change to the copy, leaving the good one untouched
    // for the other rows.
    auto changed = [&](auto change) {
        PictureFrame::Header header = good;
        change(header);
        return header;
    };
    QTest::newRow("a good frame") << frame(good, pixels) << LoadStatus::Ok;
    QTest::newRow("nothing") << QByteArray() << LoadStatus::Unreadable;
    // Ten bytes is less than a whole header.
    QTest::newRow("half a header") << frame(good).left(10) << LoadStatus::Unreadable;
    // Five of the eight pixel bytes.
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
    // 8000 x 8000 at 16 bytes a pixel would be a gigabyte of memory here.
    QTest::newRow("a format of 16 bytes a pixel")
        << frame(changed([](auto &h) { h.width = 8000; h.height = 8000; h.format = QImage::Format_RGBA32FPx4; }), pixels)
        << LoadStatus::Unreadable;
    QTest::newRow("64-bit pixels") << frame(changed([](auto &h) { h.format = QImage::Format_RGBA64; }), pixels)
                                   << LoadStatus::Unreadable;
    QTest::newRow("an unknown flag") << frame(changed([](auto &h) { h.flags = 6; }), pixels)
                                     << LoadStatus::Unreadable;
    QTest::newRow("reserved field set") << frame(changed([](auto &h) { h.reserved = 1; }), pixels)
                                        << LoadStatus::Unreadable;
}

void TestPictureDecoder::misbehavingHelper()
{
    QFETCH(QByteArray, answer);
    QFETCH(LoadStatus, status);
    // A stand-in helper that answers with these bytes, whatever it is given.
    const QString answerFile = writeFile(m_dir.filePath("answer"), answer);
    // The script ignores the picture it is given and answers with the row's bytes through cat.
    const QString script = writeFile(m_dir.filePath("answering-helper"),
                                     "#!/bin/sh\nexec cat '" + QFile::encodeName(answerFile) + "'\n");
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    const PictureDecoder decoder(script);
    const ImageTools::Loaded loaded = decoder.load(encoded(halfTransparent(), "png"));
    QCOMPARE(loaded.status, status);
    // An image comes back exactly when the status is Ok.
    QCOMPARE(loaded.image.isNull(), status != LoadStatus::Ok);
    if (status == LoadStatus::Ok) {
        // The pixels must arrive in order: the red one first, then the blue one.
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
    // One byte is enough input, since the script never reads it; the 300 ms limit ends the sleep
    // and the load reports Unreadable.
    QCOMPARE(impatient.load(QByteArray("x")).status, LoadStatus::Unreadable);

    // ...and stop() ends it long before its own.
    PictureDecoder decoder(script, 600s);
    // The load runs on a pool thread and captures the decoder by reference; the decoder outlives
    // it because the future is waited on below.
    QFuture<ImageTools::Loaded> running = QtConcurrent::run([&] { return decoder.load(QByteArray("x")); });
    // 200 ms gives the helper time to start, so stop() meets a decode already running.
    QTest::qWait(200);
    QVERIFY(!running.isFinished());
    decoder.stop();
    // Up to 10 s, far below the decoder's own 600-second limit.
    QTRY_VERIFY_WITH_TIMEOUT(running.isFinished(), 10000);
    QCOMPARE(running.result().status, LoadStatus::Unreadable);
    // Nothing starts after it.
    QCOMPARE(decoder.load(encoded(halfTransparent(), "png")).status, LoadStatus::Unreadable);
}

void TestPictureDecoder::ownPictureDecodesAsTheHelperDoes_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QByteArray>("format");
    QImage opaque(200, 120, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    // A blue 200×120 picture with an orange rectangle, used both as an opaque PNG and as a JPEG.
    QPainter(&opaque).fillRect(20, 10, 90, 60, QColor(250, 120, 10));
    QTest::newRow("PNG with alpha") << halfTransparent() << QByteArray("png");
    QTest::newRow("opaque PNG") << opaque << QByteArray("png");
    QTest::newRow("JPEG") << opaque << QByteArray("jpeg");
}

void TestPictureDecoder::ownPictureDecodesAsTheHelperDoes()
{
    QFETCH(QImage, picture);
    QFETCH(QByteArray, format);
    // Written as the pocket writes its pictures.
    const QString path = m_dir.filePath("own." + QString::fromLatin1(format));
    auto redrawn = ImageTools::normalized(picture, format == "jpeg");
    // Written through ImageTools at quality 0.9, as the pocket's own pictures are, so that
    // OwnPicture recognises the file.
    QVERIFY(redrawn && ImageTools::write(*redrawn, path, format, 0.9));
    const auto own = OwnPicture::of(path, format);
    QVERIFY(own);
    QSize announced;
    // Decoded in this process; the callback receives the size as soon as it is known, which must
    // be the original picture's size.
    const auto here = own->load(path, [&](QSize size) { announced = size; });
    // The same file through the real helper, so both paths can be compared on format, colour space
    // and every pixel.
    const ImageTools::Loaded there = PictureDecoder(helper).load(path);
    QVERIFY(here);
    QCOMPARE(here->status, LoadStatus::Ok);
    QCOMPARE(there.status, LoadStatus::Ok);
    QVERIFY(!here->incomplete);
    QCOMPARE(announced, picture.size());
    QCOMPARE(here->image.format(), there.image.format());
    QCOMPARE(here->image.colorSpace(), there.image.colorSpace());
    QVERIFY(here->image == there.image);

    // Stopped (at quit) once its size is known, it gives up.
    std::atomic<bool> stop = false;
    // The callback sets the stop flag as soon as the size is announced; passed that flag, the load
    // gives up and returns nothing.
    QVERIFY(!own->load(path, [&](QSize) { stop = true; }, &stop));
}

void TestPictureDecoder::ownPictureOnlyAsWritten_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("written again, the same bytes") << "rewritten";
    QTest::newRow("grown") << "grown";
    QTest::newRow("replaced by another picture") << "replaced";
    QTest::newRow("a link in its place") << "link";
    QTest::newRow("gone") << "gone";
}

void TestPictureDecoder::ownPictureOnlyAsWritten()
{
    QFETCH(QString, change);
    const QString path = m_dir.filePath("written.png");
    // The same path is used by every row, so a file left from an earlier row is removed before
    // writing.
    QFile::remove(path);
    auto redrawn = ImageTools::normalized(halfTransparent(), false);
    QVERIFY(redrawn && ImageTools::write(*redrawn, path, "png", std::nullopt));
    const auto own = OwnPicture::of(path, "png");
    // Before any change the picture loads, so the failure at the end comes only from the change.
    QVERIFY(own && own->load(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Past the file system's clock step: a later write shows in the file's time.
    QTest::qWait(20);
    if (change == "rewritten") {
        // Identical bytes written again must still be refused; the check goes beyond the content,
        // as the wait above assumes.
        QCOMPARE(writeFile(path, bytes), path);
    } else if (change == "grown") {
        QVERIFY(file.open(QIODevice::Append) && file.write("x") == 1);
        file.close();
    } else if (change == "replaced") {
        QVERIFY(QFile::remove(path));
        // A fresh save of the same source picture at the same path.
        QCOMPARE(save(halfTransparent(), path, "png"), path);
    } else if (change == "link") {
        const QString other = writeFile(m_dir.filePath("other.png"), bytes);
        // A symbolic link to a copy with identical bytes takes the file's place.
        QVERIFY(QFile::remove(path) && QFile::link(other, path));
    } else {
        QVERIFY(QFile::remove(path));
    }
    // After every kind of change, the picture is no longer accepted as its own.
    QVERIFY(!own->load(path));
}

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
