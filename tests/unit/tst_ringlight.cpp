/*
 * Table-driven tests of the ring light: a pure geometry calculation from screen bounds, and a
 * controller that builds, shows, hides and reuses one window on screens supplied by a simulated
 * machine. The simulation records what the controller asked of the desktop: how often input
 * pass-through was set, which window the light was stacked below, and whether a compositor is
 * present. Each test builds its own SimMachine and controller, switches the light with setOn, and
 * checks the window, its flags, mask or pixels.
 */
#include "desk/ringlightcontroller.h"
#include "desk/ringlightgeometry.h"
#include "desk/ringlightview.h"
#include "platform/sim/simmachine.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class TestRingLight : public QObject
{
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void paintedRegionIsTheBandAndBar();
    void builtOnceAndReused();
    void screenChoice_data();
    void screenChoice();
    void withoutScreenStaysOnAndTriesAgain();
    void staysOnTheScreenItWasBuiltOn();
    void windowLetsClicksThrough();
    void staysBelowTheOpenPanel();
    void withoutCompositorCutToShape();
    void drawing_data();
    void drawing();
};

// Worked numbers: the ring is the bounds inset by 26 on each side (1440 − 2·26 = 1388 wide), and
// the bar is 440 by 22, 22 below the top and centred: (1440 − 440) / 2 = 500, 1920 + (2560 − 440)
// / 2 = 2980, and on a 400-wide screen (400 − 440) / 2 = −20, so the bar is not clamped to the
// screen.
void TestRingLight::geometry_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QRectF>("ring");
    QTest::addColumn<QRectF>("bar");
    QTest::newRow("1440x900") << QRectF(0, 0, 1440, 900) << QRectF(26, 26, 1388, 848) << QRectF(500, 22, 440, 22);
    QTest::newRow("offset 2560x1440")
        << QRectF(1920, 100, 2560, 1440) << QRectF(1946, 126, 2508, 1388) << QRectF(2980, 122, 440, 22);
    QTest::newRow("narrower than the bar") << QRectF(0, 0, 400, 300) << QRectF(26, 26, 348, 248)
                                           << QRectF(-20, 22, 440, 22);
}

void TestRingLight::geometry()
{
    QFETCH(QRectF, bounds);
    QFETCH(QRectF, ring);
    QFETCH(QRectF, bar);
    const RingLightGeometry g(bounds);
    QCOMPARE(g.ring, ring);
    QCOMPARE(g.bar, bar);
}

void TestRingLight::paintedRegionIsTheBandAndBar()
{
    // Points are probed on both sides of each band edge: 12 and 40 lie inside the band, 5 and 45
    // outside it, 1428 is 12 in from the right edge of 1440, and 887 is 13 in from the bottom edge
    // of 900.
    const QRegion region = RingLightGeometry(QRectF(0, 0, 1440, 900)).paintedRegion();
    // The band runs from 11 to 41 inside every edge.
    for (QPoint p : {QPoint(12, 450), QPoint(40, 450), QPoint(1428, 450), QPoint(720, 12), QPoint(720, 887)})
        QVERIFY2(region.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    for (QPoint p : {QPoint(5, 450), QPoint(45, 450), QPoint(720, 450), QPoint(720, 50), QPoint(2, 2), QPoint(20, 20)})
        QVERIFY2(!region.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // The bar reaches below the band.
    QVERIFY(region.contains(QPoint(720, 43)));
    // With the bar from x 500 to 940 and y 22 to 44, y 43 is inside the bar but below the band's
    // inner edge of 41, so it is painted at x 720 and not at x 300.
    QVERIFY(!region.contains(QPoint(300, 43)));
}

void TestRingLight::builtOnceAndReused()
{
    SimMachine machine;
    RingLightController light(machine.overlayScreens());
    QSignalSpy spy(&light, &RingLightController::isOnChanged);
    // The second setOn(true) with the light already on must not emit again, so the spy counts one
    // change.
    light.setOn(true);
    light.setOn(true);
    QCOMPARE(spy.count(), 1);
    RingLightView *window = light.window();
    QVERIFY(window && window->isVisible());
    // Input pass-through is set once, when the window is built; later tests in this method use the
    // count to tell whether a new window was built.
    QCOMPARE(machine.overlays.inputPassedThrough, 1);

    light.setOn(false);
    QVERIFY(!light.isOn());
    QVERIFY(!window->isVisible());
    // Switching off only hides the window; the same pointer comes back, which the reuse below
    // depends on.
    QCOMPARE(light.window(), window);
    light.setOn(false);
    QCOMPARE(spy.count(), 2);

    light.setOn(true);
    QCOMPARE(light.window(), window);
    QVERIFY(window->isVisible());
    // Still one: showing the kept window again does not build or set it up a second time.
    QCOMPARE(machine.overlays.inputPassedThrough, 1);
    QCOMPARE(spy.count(), 3);

    // The compositor quit while the light was off: the next one is cut to
    // the band instead of showing black over the whole screen.
    light.setOn(false);
    machine.overlays.compositor = false;
    light.setOn(true);
    QVERIFY(light.window() && !light.window()->glows());
    QVERIFY(light.window()->isVisible());
    // The count rising to two shows that a new window was built because the compositor had gone.
    QCOMPARE(machine.overlays.inputPassedThrough, 2);
}

// The panel holds the light's own switch: the band must never cover it.
void TestRingLight::staysBelowTheOpenPanel()
{
    SimMachine machine;
    RingLightController light(machine.overlayScreens());
    QWindow panel;
    panel.resize(340, 480);
    // The panel is registered before it is shown, so the stacking follows the panel's own showing
    // and hiding.
    light.stayBelow(&panel);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Switched on from the open panel.
    light.setOn(true);
    QCOMPARE(machine.overlays.stackedBelow, &panel);

    // Closed, the panel leaves the light above everything; opened again, it
    // goes over the light once it is drawn.
    panel.hide();
    // QTRY_COMPARE keeps processing events until the value matches or its default timeout passes,
    // because hiding and showing the panel reach the controller through events rather than at
    // once.
    QTRY_COMPARE(machine.overlays.stackedBelow, nullptr);
    panel.show();
    QTRY_COMPARE(machine.overlays.stackedBelow, &panel);

    // Switched on with the panel closed: above everything.
    light.setOn(false);
    panel.hide();
    light.setOn(true);
    // No window is recorded as being stacked below, because the panel was hidden when the light
    // came on.
    QCOMPARE(machine.overlays.stackedBelow, nullptr);
}

void TestRingLight::screenChoice_data()
{
    QTest::addColumn<int>("main");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("the focused window's screen") << 1 << QRect(1440, 0, 1920, 1080);
    QTest::newRow("no focused window: the first screen") << -1 << QRect(0, 0, 1440, 900);
}

void TestRingLight::screenChoice()
{
    QFETCH(int, main);
    QFETCH(QRect, frame);
    SimMachine machine;
    machine.overlays.screenList = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1080)};
    // −1 in the data column stands for "no focused window" and becomes an empty optional; any
    // other value selects that screen from the list.
    machine.overlays.mainIndex = main >= 0 ? std::optional<int>(main) : std::nullopt;
    RingLightController light(machine.overlayScreens());
    light.setOn(true);
    QVERIFY(light.window());
    QCOMPARE(light.window()->geometry(), frame);
}

void TestRingLight::withoutScreenStaysOnAndTriesAgain()
{
    SimMachine machine;
    machine.overlays.screenList.clear();
    RingLightController light(machine.overlayScreens());
    // With no screen at all the light still counts as on; only the window is missing.
    light.setOn(true);
    QVERIFY(light.isOn());
    QVERIFY(!light.window());

    machine.overlays.screenList = {QRect(0, 0, 800, 600)};
    light.setOn(false);
    // Switching off and on again is what makes the controller look for a screen a second time.
    light.setOn(true);
    QVERIFY(light.window());
    QCOMPARE(light.window()->geometry(), QRect(0, 0, 800, 600));
}

void TestRingLight::staysOnTheScreenItWasBuiltOn()
{
    SimMachine machine;
    machine.overlays.screenList = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1080)};
    RingLightController light(machine.overlayScreens());
    light.setOn(true);
    // The focused screen moves to the second one only after the window has been built on the
    // first; the window is reused, so its geometry stays on the first screen.
    machine.overlays.mainIndex = 1;
    light.setOn(false);
    light.setOn(true);
    QCOMPARE(light.window()->geometry(), QRect(0, 0, 1440, 900));
}

void TestRingLight::windowLetsClicksThrough()
{
    SimMachine machine;
    RingLightController light(machine.overlayScreens());
    light.setOn(true);
    const Qt::WindowFlags flags = light.window()->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    // The flag is checked on the native window as well as on the widget, since clicks pass through
    // only if the platform window has it.
    QVERIFY(light.window()->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
}

void TestRingLight::withoutCompositorCutToShape()
{
    SimMachine machine;
    machine.overlays.compositor = false;
    RingLightController light(machine.overlayScreens());
    light.setOn(true);
    QVERIFY(!light.window()->glows());
    // Without a compositor the window's mask is exactly the band and bar for the simulated
    // 1440×900 screen, so nothing else of the window is drawn on screen.
    QCOMPARE(light.window()->mask(), RingLightGeometry(QRectF(0, 0, 1440, 900)).paintedRegion());

    SimMachine composited;
    RingLightController soft(composited.overlayScreens());
    soft.setOn(true);
    QVERIFY(soft.window()->glows());
    // With a compositor there is no mask; the transparent parts of the window let the screen show
    // through.
    QVERIFY(soft.window()->mask().isEmpty());
}

void TestRingLight::drawing_data()
{
    QTest::addColumn<bool>("compositor");
    QTest::newRow("glowing") << true;
    QTest::newRow("solid") << false;
}

void TestRingLight::drawing()
{
    QFETCH(bool, compositor);
    SimMachine machine;
    machine.overlays.compositor = compositor;
    RingLightController light(machine.overlayScreens());
    light.setOn(true);
    // The grab is converted to ARGB32 so that qAlpha and qRgba comparisons read straight alpha
    // values.
    const QImage image = light.window()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(1440, 900));
    // The band is opaque white, the middle of the screen untouched.
    QCOMPARE(image.pixel(26, 450), qRgba(255, 255, 255, 255));
    QCOMPARE(image.pixel(720, 33), qRgba(255, 255, 255, 255));
    QCOMPARE(qAlpha(image.pixel(720, 450)), 0);
    // Beside the band only the glow shows, fading away from it.
    const int near = qAlpha(image.pixel(55, 450));
    const int far = qAlpha(image.pixel(110, 450));
    if (compositor) {
        QVERIFY2(near > far && far > 0 && near < 255, qPrintable(QStringLiteral("%1 %2").arg(near).arg(far)));
        QCOMPARE(qRed(image.pixel(55, 450)), 255); // a white glow
    } else {
        QCOMPARE(near, 0);
    }
    // The pictures are kept for a person to look at, in the folder named by TAVLO_TEST_OUTPUT or
    // else the system temporary folder, with one file name per data row.
    image.save(QDir(qEnvironmentVariable("TAVLO_TEST_OUTPUT", QDir::tempPath()))
                   .filePath(compositor ? QStringLiteral("ring-light.png") : QStringLiteral("ring-light-solid.png")));
}

QTEST_MAIN(TestRingLight)
#include "tst_ringlight.moc"
