/*
 * Checks OverlayDimming, which answers setTransferByFormula for a display by showing a black sheet
 * window over that display's frame, with more black the lower the level. A Fixture wires it to
 * simulated displays, simulated overlay screens and a frame lookup the tests can edit. The tests
 * cover the level-to-opacity mapping, the sheet's place and window flags, reuse and hiding,
 * displays without a usable frame, restoring, and which backends LinuxPlatform picks per session.
 */
#include "platform/linux/drmscreens.h"
#include "platform/linux/evdevkeyboardtaps.h"
#include "platform/linux/linuxplatform.h"
#include "platform/linux/overlaydimming.h"
#include "platform/sim/simdisplays.h"
#include "platform/sim/simoverlayscreens.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <limits>

class TestOverlayDimming : public QObject
{
    Q_OBJECT
private slots:
    void opacity_data();
    void opacity();
    void sheetOverThatDisplayOnly();
    void unknownDisplayDimsNothing();
    void restoreLiftsEverySheet();
    void sessionPicksTheBackends_data();
    void sessionPicksTheBackends();
};

// Registered so SessionKind can be a data column.
Q_DECLARE_METATYPE(SessionKind)

namespace {

struct Fixture
{
    SimDisplays displays;
    SimOverlayScreens overlays;
    QHash<uint32_t, QRect> frames{{1, QRect(0, 0, 1280, 800)}, {2, QRect(1280, 0, 1920, 1080)}};
    // Members are built in declaration order, so displays, overlays and frames exist before this
    // one uses them; the lookup reads frames at each call, so editing frames later moves the
    // sheet, and an id without a frame gives no frame.
    OverlayDimming dimming{displays, overlays, [this](uint32_t id) -> std::optional<QRect> {
                               if (frames.contains(id))
                                   return frames.value(id);
                               return std::nullopt;
                           }};
};

// How much black the sheet lays over the middle of the display.
int drawnAlpha(QWidget *sheet)
{
    // Renders the sheet into an image first.
    const QImage image = sheet->grab().toImage();
    return qAlpha(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace

void TestOverlayDimming::opacity_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<double>("opacity");
    // Opacity is one minus the level, clamped to 0..1; NaN gives no dimming.
    QTest::newRow("full") << 1.0f << 0.0;
    QTest::newRow("default") << 0.8f << 0.2;
    QTest::newRow("half") << 0.5f << 0.5;
    QTest::newRow("a quarter") << 0.25f << 0.75;
    QTest::newRow("blackout") << 0.0f << 1.0;
    QTest::newRow("above one") << 1.5f << 0.0;
    QTest::newRow("below zero") << -0.3f << 1.0;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0;
}

void TestOverlayDimming::opacity()
{
    QFETCH(float, level);
    QFETCH(double, opacity);
    QVERIFY(std::abs(OverlayDimming::opacityFor(level) - opacity) < 1e-6);

    // The sheet that reaches the screen carries that much black.
    Fixture f;
    // Zero means the call was accepted.
    QCOMPARE(f.dimming.setTransferByFormula(2, 0, level, 1), 0);
    QWidget *sheet = f.dimming.overlay(2);
    // No black means no sheet, or a hidden one.
    if (opacity == 0) {
        QVERIFY(!sheet || !sheet->isVisible());
        return;
    }
    QVERIFY(sheet && sheet->isVisible());
    // For example level 0.5 gives qRound(127.5) = 128.
    QCOMPARE(drawnAlpha(sheet), qRound(opacity * 255));
    // A pixel near the corner has no red: the sheet is black.
    QCOMPARE(qRed(sheet->grab().toImage().pixel(10, 10)), 0);
}

void TestOverlayDimming::sheetOverThatDisplayOnly()
{
    Fixture f;
    QCOMPARE(f.dimming.setTransferByFormula(2, 0, 0.4f, 1), 0);
    QWidget *sheet = f.dimming.overlay(2);
    QVERIFY(sheet);
    // The sheet covers display 2's frame exactly.
    QCOMPARE(sheet->geometry(), QRect(1280, 0, 1920, 1080));
    QVERIFY(!f.dimming.overlay(1));
    // On top, never focused, clicks pass through to what lies beneath.
    QVERIFY(sheet->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(sheet->windowFlags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(sheet->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The simulated overlay screens count each time input pass-through is set.
    QCOMPARE(f.overlays.inputPassedThrough, 1);

    // A new level reuses the sheet; full brightness takes it away.
    QCOMPARE(f.dimming.setTransferByFormula(2, 0, 0.9f, 1), 0);
    QCOMPARE(f.dimming.overlay(2), sheet);
    // Level 0.9 gives opacity 0.1, so qRound(25.5) = 26.
    QCOMPARE(drawnAlpha(sheet), qRound(0.1 * 255));
    QCOMPARE(f.dimming.setTransferByFormula(2, 0, 1.0f, 1), 0);
    QVERIFY(!sheet->isVisible());

    // The display moved: the sheet follows when it is dimmed again.
    f.frames[2] = QRect(0, 800, 1920, 1080);
    QCOMPARE(f.dimming.setTransferByFormula(2, 0, 0.3f, 1), 0);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->geometry(), QRect(0, 800, 1920, 1080));
    // Showing it again set input pass-through again.
    QCOMPARE(f.overlays.inputPassedThrough, 2);
}

void TestOverlayDimming::unknownDisplayDimsNothing()
{
    Fixture f;
    // Display 7 has no frame, so the call fails and no sheet is made.
    QVERIFY(f.dimming.setTransferByFormula(7, 0, 0.2f, 1) != 0);
    QVERIFY(!f.dimming.overlay(7));
    // An empty frame is refused like a missing one.
    f.frames[3] = QRect();
    QVERIFY(f.dimming.setTransferByFormula(3, 0, 0.2f, 1) != 0);
    QVERIFY(!f.dimming.overlay(3));
}

void TestOverlayDimming::restoreLiftsEverySheet()
{
    Fixture f;
    f.dimming.setTransferByFormula(1, 0, 0.0f, 1);
    f.dimming.setTransferByFormula(2, 0, 0.5f, 1);
    QVERIFY(f.dimming.overlay(1)->isVisible() && f.dimming.overlay(2)->isVisible());
    // The sheets are hidden, not destroyed: overlay() still returns them.
    f.dimming.restoreTransfers();
    QVERIFY(!f.dimming.overlay(1)->isVisible());
    QVERIFY(!f.dimming.overlay(2)->isVisible());
}

void TestOverlayDimming::sessionPicksTheBackends_data()
{
    QTest::addColumn<SessionKind>("session");
    QTest::addColumn<bool>("wayland");
    QTest::newRow("x11") << SessionKind::X11 << false;
    QTest::newRow("wayland with xwayland") << SessionKind::WaylandWithX << true;
}

void TestOverlayDimming::sessionPicksTheBackends()
{
    QFETCH(SessionKind, session);
    QFETCH(bool, wayland);
    LinuxPlatform platform(session);
    // Under Wayland, X grabs and gamma ramps reach XWayland only.
    QCOMPARE(dynamic_cast<EvdevKeyboardTaps *>(&platform.keyboardTaps()) != nullptr, wayland);
    // The kernel's connectors come first in either session; X's screens behind them.
    auto *drm = dynamic_cast<DrmScreens *>(&platform.screens());
    QVERIFY(drm);
    // Under Wayland the X side dims with overlay sheets.
    QCOMPARE(dynamic_cast<OverlayDimming *>(&drm->xScreens()) != nullptr, wayland);
    // Only the Wayland texts point at /dev/input when keyboard taps fail.
    QCOMPARE(platform.texts().keyboardTapFailure.contains(QLatin1String("/dev/input")), wayland);
}

QTEST_MAIN(TestOverlayDimming)
#include "tst_overlaydimming.moc"
