// The symbol font opens from its TrueType file: FreeType maps that file,
// where the WOFF2 copy beside it would be unpacked into the heap.
#include "ui/symbols.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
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
};

QTEST_MAIN(TestSymbols)
#include "tst_symbols.moc"
