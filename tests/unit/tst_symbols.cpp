// The symbol font: it opens from its TrueType file (FreeType maps that file,
// where the WOFF2 copy beside it would be unpacked into the heap), and the
// tray icon and the panel's symbols are drawn from one size of it.
#include "shell/trayimage.h"
#include "ui/symbolitem.h"
#include "ui/symbols.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// The item's pixels, painted on transparent at its implicit size.
QImage painted(SymbolItem &item)
{
    item.setSize(QSizeF(item.implicitWidth(), item.implicitHeight()));
    QImage image(item.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    item.paint(&p);
    return image;
}

// The box of pixels with any ink, and how much ink there is.
QRect inkBox(const QImage &image, qreal *ink = nullptr)
{
    QRect box;
    qreal sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const int a = qAlpha(image.pixel(x, y))) {
                box |= QRect(x, y, 1, 1);
                sum += a / 255.0;
            }
    if (ink)
        *ink = sum;
    return box;
}

// The files FreeType has mapped into this process.
bool mapped(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(path.toUtf8());
}

} // namespace

class TestSymbols : public QObject
{
    Q_OBJECT

private slots:
    void fontOpensFromTheTrueTypeFile()
    {
        if (!QFileInfo::exists(Symbols::trueTypeFile))
            QSKIP("fonts-material-design-icons-iconfont is not installed");
        Symbols::useTrueTypeFile();
        QFont font(Symbols::fontFamily);
        font.setPixelSize(20);
        // Asking for a glyph opens the face.
        QVERIFY(QFontMetricsF(font).inFont(Symbols::glyph(QStringLiteral("gearshape")).at(0)));
        QVERIFY(mapped(Symbols::trueTypeFile));
    }

    // Every size of the tray icon is the glyph's outline filling the middle
    // of its square, drawn from one size of the font.
    void trayIconSizes_data()
    {
        QTest::addColumn<int>("px");
        for (int px : {16, 22, 24, 32, 48})
            QTest::addRow("%d px", px) << px;
    }

    void trayIconSizes()
    {
        QFETCH(int, px);
        if (!QFontDatabase::families().contains(Symbols::fontFamily))
            QSKIP("the symbol font is not installed");
        const QImage image = trayImage(QStringLiteral("slider.horizontal.3")).pixmap(px, px).toImage();
        QCOMPARE(image.size(), QSize(px, px));
        QRect ink;
        for (int y = 0; y < px; ++y)
            for (int x = 0; x < px; ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    ink |= QRect(x, y, 1, 1);
        // The tune glyph: wide rails, most of the square.
        QVERIFY2(ink.width() >= px * 0.6 && ink.height() >= px * 0.6,
                 qPrintable(QStringLiteral("%1 x %2").arg(ink.width()).arg(ink.height())));
        QVERIFY(qAbs(ink.left() - (px - 1 - ink.right())) <= 1);
        QVERIFY(qAbs(ink.top() - (px - 1 - ink.bottom())) <= 1);
    }

    // A symbol in the panel measures as text of its glyph would, and is
    // drawn in its colour in the middle of that box.
    void symbolItemMeasuresAndPaints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("size");
        QTest::newRow("bolt, 14") << QStringLiteral("bolt.fill") << 14.0;
        QTest::newRow("gear, 13") << QStringLiteral("gearshape") << 13.0;
        QTest::newRow("display, 11") << QStringLiteral("display") << 11.0;
    }

    void symbolItemMeasuresAndPaints()
    {
        QFETCH(QString, name);
        QFETCH(qreal, size);
        if (!QFontDatabase::families().contains(Symbols::fontFamily))
            QSKIP("the symbol font is not installed");
        SymbolItem item;
        item.setName(name);
        item.setSymbolSize(size);
        item.setColor(QColor(10, 132, 255));
        QFont font(Symbols::fontFamily);
        font.setPixelSize(qRound(size * 1.2));
        const QFontMetricsF metrics(font);
        QVERIFY(qAbs(item.implicitWidth() - metrics.horizontalAdvance(Symbols::glyph(name))) <= 1);
        QVERIFY(qAbs(item.implicitHeight() - metrics.height()) <= 1);

        const QImage image = painted(item);
        qreal ink = 0;
        const QRect box = inkBox(image, &ink);
        QVERIFY(box.width() >= image.width() / 2 && box.height() >= image.height() / 3);
        QVERIFY(qAbs(box.left() - (image.width() - 1 - box.right())) <= 2);
        // Its most opaque pixel is the colour asked for.
        QColor solid(Qt::transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > solid.alpha())
                    solid = image.pixelColor(x, y);
        QCOMPARE(solid, QColor(10, 132, 255));

        item.setBold(true);
        qreal boldInk = 0;
        inkBox(painted(item), &boldInk);
        QVERIFY2(boldInk > ink * 1.05, qPrintable(QStringLiteral("%1 against %2").arg(boldInk).arg(ink)));
    }

    void unknownSymbolIsBlank()
    {
        SymbolItem item;
        item.setName(QStringLiteral("no.such.symbol"));
        QCOMPARE(item.implicitWidth(), 0.0);
        item.setSize(QSizeF(20, 20));
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        item.paint(&p);
        QVERIFY(inkBox(image).isEmpty());
    }
};

QTEST_MAIN(TestSymbols)
#include "tst_symbols.moc"
