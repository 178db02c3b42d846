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
    void secondStartTogglesTheFirst();
};

void TestShell::placement_data()
{
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");
    const QList<QRect> one{QRect(0, 0, 1280, 800)};
    const QList<QRect> two{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
    QTest::newRow("under icon, centred") << QRect(600, 0, 22, 22) << one << QPoint() << QPoint(440, 26);
    QTest::newRow("clamped at right edge") << QRect(1257, 1, 22, 22) << one << QPoint() << QPoint(940, 27);
    QTest::newRow("clamped at left edge") << QRect(2, 0, 22, 22) << one << QPoint() << QPoint(0, 26);
    QTest::newRow("bottom tray opens above") << QRect(600, 776, 22, 22) << one << QPoint() << QPoint(440, 292);
    QTest::newRow("icon on second screen") << QRect(1300, 0, 22, 22) << two << QPoint() << QPoint(1280, 26);
    QTest::newRow("unknown icon: pointer's screen")
        << QRect() << two << QPoint(2000, 500) << QPoint(1280 + 1920 - 340 - 8, 8);
    QTest::newRow("unknown icon, pointer nowhere") << QRect() << one << QPoint(-50, -50) << QPoint(1280 - 348, 8);
    QTest::newRow("no screen at all") << QRect() << QList<QRect>() << QPoint(5, 5) << QPoint(0, 0);
    QTest::newRow("screen smaller than the panel")
        << QRect(100, 0, 22, 22) << QList<QRect>{QRect(0, 0, 300, 400)} << QPoint() << QPoint(0, 0);
}

void TestShell::placement()
{
    QFETCH(QRect, icon);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QCOMPARE(panelPlacement(icon, screens, pointer, QSize(340, 480)), expected);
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
