// Text recognition in parts: where a picture is cut, that the two engines'
// lines come back whole and in reading order, and that stop() ends both.
#include "pocket/pagesplit.h"
#include "pocket/textrecognizer.h"
#include "support/pocketfixture.h"
#include "support/screenshotfixture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

// Each line of text's rows, ascent to descent.
using LineRows = QList<std::pair<int, int>>;

namespace {

// The rows the screenshot's lines of text cover.
LineRows screenshotLineRows()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    const QFontMetrics metrics(font);
    LineRows rows{{27 - metrics.ascent(), 27 + metrics.descent()}};
    for (int i = 1; i <= ScreenshotFixture::lineCount; ++i)
        rows.append({48 + 34 * i - metrics.ascent(), 48 + 34 * i + metrics.descent()});
    return rows;
}

QImage withSidebar(QImage image)
{
    QPainter painter(&image);
    painter.fillRect(0, 40, 30, image.height() - 40, QColor(220, 222, 226));
    painter.fillRect(1900, 0, 1, image.height(), Qt::black);
    return image;
}

struct Lines
{
    QImage image;
    LineRows rows;
};

// Five lines, a line of upright strokes alone (its rows repeat for most of
// its height), and the same five lines again: the middle of the text lies
// among the strokes.
Lines strokesInTheMiddle()
{
    Lines lines{QImage(1920, 1080, QImage::Format_RGB32), {}};
    lines.image.fill(Qt::white);
    QPainter painter(&lines.image);
    QFont font(QStringLiteral("DejaVu Sans"));
    auto draw = [&](int pixelSize, int baseline, const QString &text) {
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.drawText(40, baseline, text);
        const QFontMetrics metrics(font);
        lines.rows.append({baseline - metrics.ascent(), baseline + metrics.descent()});
    };
    for (int i = 0; i < 5; ++i)
        draw(18, 60 + 34 * i, ScreenshotFixture::knownLines()[i + 1]);
    draw(48, 540, QStringLiteral("ll lll l | ").repeated(10));
    for (int i = 0; i < 5; ++i)
        draw(18, 800 + 34 * i, ScreenshotFixture::knownLines()[i + 1]);
    return lines;
}

// A long line at the top and one word at the bottom: any cut leaves one
// part almost nothing to read.
QImage lopsided()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(40, 60, ScreenshotFixture::knownLines()[1]);
    painter.drawText(40, 1000, QStringLiteral("ok"));
    return image;
}

QImage noise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | random.bounded(0x1000000u);
    }
    return image;
}

} // namespace

class TestTextRecognizer : public QObject
{
    Q_OBJECT

private slots:
    void cutRunsBetweenLines_data();
    void cutRunsBetweenLines();
    void noCut_data();
    void noCut();
    void screenshotReadInTwoParts();
    void smallPictureOnOneEngine();
    void stopEndsBothEngines();
};

void TestTextRecognizer::cutRunsBetweenLines_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<LineRows>("rows");
    QTest::addColumn<int>("fewestAbove");
    QTest::addColumn<int>("mostAbove");
    const LineRows screenshotRows = screenshotLineRows();
    QTest::newRow("screenshot") << ScreenshotFixture::screenshot() << screenshotRows << 13 << 18;
    // A panel's edge on every row is no text.
    QTest::newRow("screenshot with a sidebar") << withSidebar(ScreenshotFixture::screenshot()) << screenshotRows << 13 << 18;
    QImage jpeg;
    jpeg.loadFromData(PocketFixture::jpegWithOrientation(ScreenshotFixture::screenshot(), 1));
    QTest::newRow("screenshot as a JPEG") << jpeg.convertToFormat(QImage::Format_RGB32) << screenshotRows << 13 << 18;
    QTest::newRow("RGBX bytes") << ScreenshotFixture::screenshot().convertToFormat(QImage::Format_RGBX8888)
                                << screenshotRows << 13 << 18;
    const Lines strokes = strokesInTheMiddle();
    QTest::newRow("strokes in the middle") << strokes.image << strokes.rows << 5 << 6;
}

void TestTextRecognizer::cutRunsBetweenLines()
{
    QFETCH(QImage, image);
    QFETCH(LineRows, rows);
    QFETCH(int, fewestAbove);
    QFETCH(int, mostAbove);
    const std::optional<int> cut = PageSplit::balancedCut(image);
    QVERIFY(cut);
    for (const auto &[top, bottom] : rows)
        QVERIFY2(*cut < top || *cut > bottom, qPrintable(QStringLiteral("row %1 crosses %2..%3").arg(*cut).arg(top).arg(bottom)));
    // About half the text on either side.
    const auto linesAbove = std::count_if(rows.cbegin(), rows.cend(), [&](const auto &row) { return row.second < *cut; });
    QVERIFY2(linesAbove >= fewestAbove && linesAbove <= mostAbove, qPrintable(QString::number(linesAbove)));
}

void TestTextRecognizer::noCut_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("small picture") << PocketFixture::textPicture({"one", "two", "three", "four", "five"}, 700);
    QImage blank(1920, 1080, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QTest::newRow("blank") << blank;
    QTest::newRow("noise all over") << noise({1600, 1000});
    QTest::newRow("lopsided") << lopsided();
    QTest::newRow("8-bit grey") << ScreenshotFixture::screenshot().convertToFormat(QImage::Format_Grayscale8);
}

void TestTextRecognizer::noCut()
{
    QFETCH(QImage, image);
    QCOMPARE(PageSplit::balancedCut(image), std::nullopt);
}

void TestTextRecognizer::screenshotReadInTwoParts()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: a second engine is never taken");
    TextRecognizer recognizer;
    const QStringList lines = recognizer.recognize(ScreenshotFixture::screenshot());
    QCOMPARE(recognizer.loadedEngines(), 2);
    // Light text on the dark title bar is not read; every other line is,
    // whole and in order.
    const QStringList known = ScreenshotFixture::knownLines().mid(1);
    QCOMPARE(lines.size(), known.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(QStringLiteral("%1. ").arg(i + 1)), qPrintable(lines[i]));
    const double rate = ScreenshotFixture::characterErrorRate(lines.join(u'\n'), known.join(u'\n'));
    QVERIFY2(rate < 0.005, qPrintable(QString::number(rate)));
}

void TestTextRecognizer::smallPictureOnOneEngine()
{
    TextRecognizer recognizer;
    QCOMPARE(recognizer.recognize(PocketFixture::textPicture({"Invoice number 4711", "Due on Friday"})),
             QStringList({"Invoice number 4711", "Due on Friday"}));
    QCOMPARE(recognizer.loadedEngines(), 1);
    recognizer.releaseIdle();
    QCOMPARE(recognizer.loadedEngines(), 0);
}

void TestTextRecognizer::stopEndsBothEngines()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: a second engine is never taken");
    TextRecognizer recognizer;
    // Both engines loaded by a quick picture in two parts, so that the
    // screenshot's parts are being read, not waited for, when stop() comes.
    QImage warmUp(1000, 600, QImage::Format_RGB32);
    warmUp.fill(Qt::white);
    {
        QPainter painter(&warmUp);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        painter.setFont(font);
        painter.drawText(40, 100, QStringLiteral("Top"));
        painter.drawText(40, 500, QStringLiteral("Bottom"));
    }
    QCOMPARE(recognizer.recognize(warmUp), QStringList({"Top", "Bottom"}));
    QCOMPARE(recognizer.loadedEngines(), 2);

    QFuture<QStringList> reading = QtConcurrent::run([&] { return recognizer.recognize(ScreenshotFixture::screenshot()); });
    QTest::qWait(500);
    recognizer.stop();
    QTRY_VERIFY_WITH_TIMEOUT(reading.isFinished(), 60000);
    // Neither part was read to its end: the last line above the middle and
    // the picture's last line are missing.
    const QString read = reading.result().join(u'\n');
    QVERIFY2(!read.contains(QStringLiteral("14. ")), qPrintable(read));
    QVERIFY2(!read.contains(QStringLiteral("30. ")), qPrintable(read));
    // Both engines came back, and nothing starts any more.
    QCOMPARE(recognizer.loadedEngines(), 2);
    QVERIFY(recognizer.recognize(warmUp).isEmpty());
    recognizer.releaseIdle();
    QCOMPARE(recognizer.loadedEngines(), 0);
}

QTEST_MAIN(TestTextRecognizer)
#include "tst_textrecognizer.moc"
