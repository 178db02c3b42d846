// The symbol font opens from its TrueType file: FreeType maps that file,
// where the WOFF2 copy beside it would be unpacked into the heap.
#include "shell/trayimage.h"
#include "ui/symbols.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QtTest>

namespace {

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
};

QTEST_MAIN(TestSymbols)
#include "tst_symbols.moc"
