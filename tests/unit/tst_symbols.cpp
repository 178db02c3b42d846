// The symbol font: it opens from its TrueType file (FreeType maps that file,
// where the WOFF2 copy beside it would be unpacked into the heap), and the
// tray icon and the panel's symbols are drawn from one size of it.
#include "tray/trayimage.h"
#include "ui/symbolitem.h"
#include "ui/symbols.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtTest>

Q_DECLARE_METATYPE(std::optional<QColor>)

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

    // An XEmbed tray shows only pixmaps: they are drawn in the tray's own
    // foreground, or dark on a light panel and light on a dark one. A tray
    // that tells nothing gets the pale glyph with a halo.
    void trayInkFollowsThePanel_data()
    {
        QTest::addColumn<std::optional<QColor>>("foreground");
        QTest::addColumn<std::optional<QColor>>("background");
        QTest::addColumn<QColor>("ink");
        const std::optional<QColor> none;
        const QColor dark(0x2e, 0x34, 0x36);
        const QColor light(0xee, 0xee, 0xec);
        QTest::newRow("the tray's foreground") << std::optional(QColor(0x10, 0x20, 0x30)) << std::optional(QColor(Qt::black))
                                               << QColor(0x10, 0x20, 0x30);
        QTest::newRow("light panel (Breeze)") << none << std::optional(QColor(0xef, 0xf0, 0xf1)) << dark;
        QTest::newRow("light panel (Adwaita)") << none << std::optional(QColor(0xf6, 0xf5, 0xf4)) << dark;
        QTest::newRow("dark panel") << none << std::optional(QColor(0x30, 0x30, 0x30)) << light;
        QTest::newRow("black panel") << none << std::optional(QColor(Qt::black)) << light;
        QTest::newRow("nothing told") << none << none << QColor();
    }

    void trayInkFollowsThePanel()
    {
        QFETCH(std::optional<QColor>, foreground);
        QFETCH(std::optional<QColor>, background);
        QFETCH(QColor, ink);
        QCOMPARE(trayInk({foreground, background}), ink);
        // The pixmaps carry that ink and nothing else; without one, the
        // halo makes the darkest pixels.
        const QImage image = trayImage(QStringLiteral("slider.horizontal.3"), ink).pixmap(22, 22).toImage();
        QSet<QRgb> opaque;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    opaque.insert(image.pixel(x, y) & 0xFFFFFF);
        QVERIFY(!opaque.isEmpty());
        if (ink.isValid())
            QCOMPARE(opaque, QSet<QRgb>{ink.rgb() & 0xFFFFFF});
        else
            QVERIFY(opaque.contains(QColor(240, 240, 240).rgb() & 0xFFFFFF));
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
