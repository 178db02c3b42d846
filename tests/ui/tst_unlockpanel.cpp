/*
 * Checks the unlock panel widget offscreen: where its controls sit, their fonts, and that only a
 * mouse click emits unlockPressed. Each test builds its own UnlockPanel with the argument 120.
 * Tests where visibility matters show it first with orderFrontRegardless. Child widgets are
 * reached by object name or through the panel's accessors. Further tests confirm that close is
 * refused while hide works, and that a minimised panel comes back in its normal state. A final
 * grab must be dark with a light button label, and is saved as a PNG.
 */
#include "desk/unlockpanel.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The floating unlock panel on its own, offscreen.
class TestUnlockPanel : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a child's object name with its expected geometry; all three start at x 16
    // with width 288, leaving 16-pixel margins across the 320-wide panel.
    void controlsSitWhereTheyShould_data();
    void controlsSitWhereTheyShould();
    void fonts();
    void onlyTheMouseUnlocks();
    void cannotBeClosed();
    void comesBackFromMinimised();
    void screenshot();
};

void TestUnlockPanel::controlsSitWhereTheyShould_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("frame");
    // Frames measured from the top-left corner of the 320 x 150 panel.
    QTest::newRow("heading") << "heading" << QRect(16, 26, 288, 20);
    QTest::newRow("detail") << "detail" << QRect(16, 50, 288, 34);
    QTest::newRow("button") << "unlockButton" << QRect(16, 100, 288, 34);
}

void TestUnlockPanel::controlsSitWhereTheyShould()
{
    QFETCH(QString, name);
    QFETCH(QRect, frame);
    UnlockPanel panel(120);
    // Checked before use, so a missing child fails the row instead of dereferencing null.
    auto *control = panel.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), frame);
}

void TestUnlockPanel::fonts()
{
    UnlockPanel panel(120);
    // QFont::pixelSize returns -1 for a font sized in points, so these checks also require that
    // pixel sizes are set.
    QCOMPARE(panel.heading()->font().pixelSize(), 14);
    QCOMPARE(panel.heading()->font().weight(), QFont::DemiBold);
    QCOMPARE(panel.detail()->font().pixelSize(), 11);
    QVERIFY(panel.heading()->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(panel.detail()->alignment().testFlag(Qt::AlignHCenter));
    // Secondary text is dimmer than the heading.
    QVERIFY(panel.detail()->palette().color(QPalette::WindowText).alphaF()
            < panel.heading()->palette().color(QPalette::WindowText).alphaF());
}

void TestUnlockPanel::onlyTheMouseUnlocks()
{
    UnlockPanel panel(120);
    panel.orderFrontRegardless();
    QSignalSpy spy(&panel, &UnlockPanel::unlockPressed);
    // Keys could reach the button through focus or as a default button; with neither route open,
    // the four keys must emit nothing while one click emits once.
    QCOMPARE(panel.unlockButton()->focusPolicy(), Qt::NoFocus);
    QVERIFY(!panel.unlockButton()->isDefault() && !panel.unlockButton()->autoDefault());
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape})
        QTest::keyClick(&panel, Qt::Key(key));
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(panel.unlockButton(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestUnlockPanel::cannotBeClosed()
{
    UnlockPanel panel(120);
    panel.orderFrontRegardless();
    // QWidget::close returns false when the close event is ignored, and the panel must stay shown.
    QVERIFY(!panel.close());
    QVERIFY(panel.isVisible());
    // Hiding it is the lock's business.
    panel.hide();
    QVERIFY(!panel.isVisible());
}

// A panel minimised during one lock must not stay so at the next.
void TestUnlockPanel::comesBackFromMinimised()
{
    UnlockPanel panel(120);
    panel.orderFrontRegardless();
    panel.showMinimized();
    QVERIFY(panel.windowState() & Qt::WindowMinimized);
    panel.hide(); // the unlock
    // Showing again after the hide must clear the minimised state, so the state is exactly
    // WindowNoState.
    panel.orderFrontRegardless();
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.windowState(), Qt::WindowNoState);
}

void TestUnlockPanel::screenshot()
{
    UnlockPanel panel(120);
    panel.orderFrontRegardless();
    const QImage image = panel.grab().toImage();
    // Dividing by the device pixel ratio compares logical size, so the check holds on high-DPI
    // screens too.
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(320, 150));
    // Dark like the panel, whatever the desktop's theme: a dark ground,
    // and the button's label drawn light inside its frame.
    const qreal ratio = image.devicePixelRatio();
    // Sample points are in logical pixels and scaled by the ratio; (160, 92) lies in the gap
    // between the detail label and the button.
    QVERIFY(qGray(image.pixel(QPoint(4, 4) * ratio)) < 60);
    QVERIFY(qGray(image.pixel(QPoint(160, 92) * ratio)) < 60);
    bool ink = false;
    // Row 117 lies inside the button's frame (y 100 to 134); the scan stops at the first pixel
    // brighter than 180.
    for (int x = 100; x < 220 && !ink; ++x)
        ink = qGray(image.pixel(QPoint(x, 117) * ratio)) > 180;
    QVERIFY(ink);
    // Screenshots go to the folder an environment variable names, else the system temp folder.
    const QString out = qEnvironmentVariable("TAVLO_TEST_OUTPUT", QDir::tempPath());
    image.save(QDir(out).filePath(QStringLiteral("unlock-panel.png")));
}

QTEST_MAIN(TestUnlockPanel)
#include "tst_unlockpanel.moc"
