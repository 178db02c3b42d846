#include "shell/panelplacement.h"
#include "shell/singleinstance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void windowPlacement_data();
    void windowPlacement();
    void secondStartTogglesTheFirst();
};

namespace {

// Screens with nothing taken off their area.
QList<PanelScreen> whole(const QList<QRect> &areas)
{
    QList<PanelScreen> screens;
    for (const QRect &area : areas)
        screens.append({area, area});
    return screens;
}

} // namespace

void TestShell::placement_data()
{
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QList<PanelScreen>>("screens");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");
    const auto one = whole({QRect(0, 0, 1280, 800)});
    const auto two = whole({QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)});
    // Side by side, each with a 24-pixel panel strip at its bottom.
    const QList<PanelScreen> bottomBars{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 776)},
                                        {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1056)}};
    // One screen with a 32-pixel bar at its top.
    const QList<PanelScreen> topBar{{QRect(0, 0, 1280, 800), QRect(0, 32, 1280, 768)}};
    QTest::newRow("under icon, centred") << QRect(600, 0, 22, 22) << one << QPoint() << QPoint(440, 26);
    QTest::newRow("clamped at right edge") << QRect(1257, 1, 22, 22) << one << QPoint() << QPoint(940, 27);
    QTest::newRow("clamped at left edge") << QRect(2, 0, 22, 22) << one << QPoint() << QPoint(0, 26);
    QTest::newRow("bottom tray opens above") << QRect(600, 776, 22, 22) << one << QPoint() << QPoint(440, 292);
    QTest::newRow("icon on second screen") << QRect(1300, 0, 22, 22) << two << QPoint() << QPoint(1280, 26);
    QTest::newRow("icon in the bar of the second screen")
        << QRect(2000, 1057, 22, 22) << bottomBars << QPoint(5, 5) << QPoint(1840, 1057 - 4 - 480);
    QTest::newRow("icon in the first screen's bar, by the second")
        << QRect(1257, 777, 22, 22) << bottomBars << QPoint(5, 5) << QPoint(940, 777 - 4 - 480);
    QTest::newRow("screen smaller than the panel")
        << QRect(100, 0, 22, 22) << whole({QRect(0, 0, 300, 400)}) << QPoint() << QPoint(0, 0);

    // No icon rectangle (StatusNotifierItem hosts): hung from the pointer.
    QTest::newRow("no icon: under the pointer") << QRect() << topBar << QPoint(640, 300) << QPoint(470, 305);
    QTest::newRow("no icon: pointer in the top bar") << QRect() << topBar << QPoint(1000, 10) << QPoint(830, 32);
    QTest::newRow("no icon: pointer in the top-right corner")
        << QRect() << topBar << QPoint(1279, 5) << QPoint(940, 32);
    QTest::newRow("no icon: pointer in the top-left corner") << QRect() << topBar << QPoint(0, 0) << QPoint(0, 32);
    QTest::newRow("no icon: bottom bar opens above")
        << QRect() << bottomBars << QPoint(300, 790) << QPoint(130, 776 - 480);
    QTest::newRow("no icon: first screen's bar, by the second")
        << QRect() << bottomBars << QPoint(1279, 799) << QPoint(940, 776 - 480);
    QTest::newRow("no icon: second screen's bar, by the first")
        << QRect() << bottomBars << QPoint(1280, 1070) << QPoint(1280, 1056 - 480);
    QTest::newRow("no icon: pointer above the second screen")
        << QRect() << two << QPoint(2500, -3) << QPoint(2330, 2);
    QTest::newRow("no icon: an empty rectangle counts as none")
        << QRect(600, 0, 0, 0) << one << QPoint(100, 100) << QPoint(0, 105);
    QTest::newRow("no icon, no screen") << QRect() << QList<PanelScreen>() << QPoint(500, 5) << QPoint(330, 10);
}

void TestShell::placement()
{
    QFETCH(QRect, icon);
    QFETCH(QList<PanelScreen>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QCOMPARE(panelPlacement(icon, screens, pointer, QSize(340, 480)), expected);
}

void TestShell::windowPlacement_data()
{
    QTest::addColumn<QList<PanelScreen>>("screens");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");
    const auto one = whole({QRect(0, 0, 1280, 800)});
    const auto two = whole({QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)});
    QTest::newRow("pointer's screen") << two << QPoint(2000, 500) << QPoint(1280 + 1920 - 340 - 8, 8);
    QTest::newRow("pointer nowhere") << one << QPoint(-50, -50) << QPoint(1280 - 348, 8);
    QTest::newRow("no screen at all") << QList<PanelScreen>() << QPoint(5, 5) << QPoint(0, 0);
}

void TestShell::windowPlacement()
{
    QFETCH(QList<PanelScreen>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QCOMPARE(::windowPlacement(screens, pointer, QSize(340, 480)), expected);
}

void TestShell::secondStartTogglesTheFirst()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tavlo-test"));
    SingleInstance first(name);
    QVERIFY(first.claim());
    QSignalSpy toggles(&first, &SingleInstance::toggleRequested);

    SingleInstance second(name);
    QVERIFY(!second.claim());
    QTRY_COMPARE(toggles.count(), 1);

    SingleInstance third(name);
    QVERIFY(!third.claim());
    QTRY_COMPARE(toggles.count(), 2);
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
