// Tavlo's own windows as a desktop's window manager and task bar see them,
// on a private X server with no window manager: the properties they read.
#include "desk/ringlightcontroller.h"
#include "desk/ringlightview.h"
#include "desk/unlockpanel.h"
#include "platform/linux/overlaydimming.h"
#include "platform/linux/x11overlayscreens.h"
#include "platform/sim/simdisplays.h"
#include "platform/traycolors.h"
#include "tray/panelwindow.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

namespace {

// A connection of its own, as another program on the desktop has.
class Observer
{
public:
    // Opens its own connection to the X server named by DISPLAY, apart from Qt's. Each query below
    // is a round trip, so its answer is the server's state, not anything Qt holds on its side.
    Observer() : m_x(xcb_connect(nullptr, nullptr)) {}
    ~Observer() { xcb_disconnect(m_x); }

    xcb_atom_t atom(const char *name)
    {
        // With only_if_exists at 0 the server creates the atom if no client has yet. A failed
        // request gives a null reply, hence XCB_ATOM_NONE.
        auto *reply = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return a;
    }
    // Reads up to 64 32-bit values, as long_length counts 4-byte units. The value length is in
    // bytes, hence the division by 4. A missing property or a format other than 32 gives an empty
    // list, which the tests compare against when nothing is expected.
    QList<uint32_t> cardinals(xcb_window_t window, const char *property)
    {
        QList<uint32_t> list;
        auto *reply = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, atom(property), XCB_ATOM_CARDINAL, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            list = QList<uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return list;
    }
    // Depth of the window's visual; 32 is the depth of a visual with an alpha channel. It is 0
    // when the geometry request fails.
    int depth(xcb_window_t window)
    {
        auto *reply = xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr);
        const int d = reply ? reply->depth : 0;
        free(reply);
        return d;
    }
    // Reads the same way as cardinals, for a property of type ATOM such as _NET_WM_STATE.
    QList<xcb_atom_t> atoms(xcb_window_t window, const char *property)
    {
        QList<xcb_atom_t> list;
        auto *reply = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, atom(property), XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            list = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return list;
    }
    xcb_connection_t *connection() const { return m_x; }
    // The states that keep a window off task bars, pagers and switchers.
    QList<xcb_atom_t> offTaskbarStates()
    {
        // taskStates in trayComingLater builds its list in this order. So the two compare equal
        // whenever all three are set, whatever order the window carries them in.
        return {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER"),
                atom("_KDE_NET_WM_STATE_SKIP_SWITCHER")};
    }

private:
    xcb_connection_t *m_x;
};

// Each window of Tavlo's, made and shown the way Tavlo does.
struct Shown
{
    // Keeps Tavlo's object alive with its type erased. window points into that object and is good
    // only while owner lives, so a Shown must be held until the checks end.
    std::shared_ptr<void> owner;
    QWindow *window = nullptr;
};
using Maker = std::function<Shown()>;

} // namespace

// Lets QTest columns hold a Maker and an optional colour.
Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(std::optional<QColor>)

class TestX11Desktop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void offTaskbars_data();
    void offTaskbars();
    void trayComingLater();
    void floatingShape_data();
    void floatingShape();
    void trayColorsAsTheTrayTellsThem_data();
    void trayColorsAsTheTrayTellsThem();

private:
    // The ring light and dimming makers capture this and run only later, inside offTaskbars, so
    // these members must outlive the data function.
    X11OverlayScreens m_overlays;
    SimDisplays m_displays;
};

void TestX11Desktop::initTestCase()
{
    // Every check reads X properties or the X screen, so any platform other than xcb stops the
    // whole run here.
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X server");
}

void TestX11Desktop::offTaskbars_data()
{
    QTest::addColumn<Maker>("make");
    QTest::newRow("panel under the tray icon") << Maker([] {
        auto panel = std::make_shared<PanelWindow>();
        panel->showAt(QRect(100, 40, 340, 480));
        return Shown{panel, panel.get()};
    });
    QTest::newRow("unlock panel") << Maker([] {
        auto panel = std::make_shared<UnlockPanel>(120);
        panel->orderFrontRegardless();
        return Shown{panel, panel->windowHandle()};
    });
    QTest::newRow("ring light") << Maker([this] {
        auto light = std::make_shared<RingLightController>(m_overlays);
        light->setOn(true);
        // A controller that made no window gives a null handle. offTaskbars turns that into a
        // failure rather than a crash.
        return Shown{light, light->window() ? light->window()->windowHandle() : nullptr};
    });
    QTest::newRow("dimming sheet") << Maker([this] {
        auto dimming = std::make_shared<OverlayDimming>(m_displays, m_overlays,
                                                        [](uint32_t) { return std::optional(QRect(0, 0, 640, 400)); });
        dimming->setTransferByFormula(1, 0, 0.5f, 1);
        // Asks for the sheet of the same display id given to setTransferByFormula. A null sheet
        // yields a null window.
        QWidget *sheet = dimming->overlay(1);
        return Shown{dimming, sheet ? sheet->windowHandle() : nullptr};
    });
}

void TestX11Desktop::offTaskbars()
{
    QFETCH(Maker, make);
    const Shown shown = make();
    QVERIFY(shown.window);
    // Properties are read only once the window is exposed, and so mapped.
    QVERIFY(QTest::qWaitForWindowExposed(shown.window));
    Observer observer;
    const QList<xcb_atom_t> states = observer.atoms(xcb_window_t(shown.window->winId()), "_NET_WM_STATE");
    // All three states must be present. The failure message tells how many states the window did
    // carry.
    for (xcb_atom_t wanted : observer.offTaskbarStates())
        QVERIFY2(states.contains(wanted), qPrintable(QStringLiteral("%1 states").arg(states.size())));
}

void TestX11Desktop::trayComingLater()
{
    // Shown as a window while no tray ran (Tavlo started before the
    // desktop's panel, as at login), then as the popover once a tray came:
    // off the task bar only as the popover.
    PanelWindow panel;
    Observer observer;
    const auto taskStates = [&] {
        const QList<xcb_atom_t> states = observer.atoms(xcb_window_t(panel.winId()), "_NET_WM_STATE");
        QList<xcb_atom_t> found;
        for (xcb_atom_t atom : observer.offTaskbarStates()) {
            if (states.contains(atom))
                found.append(atom);
        }
        return found;
    };
    const QRect place(100, 40, 340, 480);
    // Window, then Popover, then Window again checks both directions: the states are added when
    // the tray arrives and removed when it goes. performClose first gives each mode a hidden panel
    // to start from.
    for (PanelWindow::Mode mode : {PanelWindow::Mode::Window, PanelWindow::Mode::Popover, PanelWindow::Mode::Window}) {
        panel.performClose();
        panel.setMode(mode);
        panel.showAt(place);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // A window carries none of the three states; a popover carries all three, in
        // offTaskbarStates' order.
        QCOMPARE(taskStates(),
                 mode == PanelWindow::Mode::Popover ? observer.offTaskbarStates() : QList<xcb_atom_t>());
    }
}

void TestX11Desktop::floatingShape_data()
{
    QTest::addColumn<bool>("floating");
    QTest::newRow("a compositor runs") << true;
    QTest::newRow("none runs") << false;
}

void TestX11Desktop::floatingShape()
{
    QFETCH(bool, floating);
    // The panel's own material as its content: the rest is the window's.
    PanelWindow panel;
    // The import path lets the QML find the Tavlo module in the resources. Without a root object
    // nothing is drawn, and the pixel checks below would test nothing.
    panel.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    panel.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavlo/VisualEffectView.qml")));
    QVERIFY(panel.rootObject());
    panel.setFloating(floating);
    const QRect place(100, 40, 340, 480);
    panel.showAt(place);
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Margins exist only when floating, and the window grows by them around the asked place. For
    // example, 20 on each side turns (100,40,340,480) into (80,20,380,520).
    const QMargins m = panel.shadowMargins();
    QCOMPARE(m.isNull(), !floating);
    // The new geometry reaches Qt from the server asynchronously, so the compare retries.
    QTRY_COMPARE(panel.geometry(), place.marginsAdded(m));
    Observer observer;
    const auto id = xcb_window_t(panel.winId());
    // The window manager keeps the panel, not its shadow, off the bar.
    const QList<uint32_t> extents{uint32_t(m.left()), uint32_t(m.right()), uint32_t(m.top()), uint32_t(m.bottom())};
    // The expected order is left, right, top, bottom, as extents is built. When not floating the
    // property must be absent, which reads as an empty list.
    QCOMPARE(observer.cardinals(id, "_GTK_FRAME_EXTENTS"), floating ? extents : QList<uint32_t>());
    // Both cases need a 32-bit visual.
    QCOMPARE(observer.depth(id), 32);

    // Converted so that pixelColor reports alpha the same way whatever format the grab returns.
    const QImage image = panel.grabWindow().convertToFormat(QImage::Format_ARGB32);
    const QColor fill(30, 30, 33);
    // corner is the panel's top-left inside the window, past the shadow margin; middle is the
    // centre of the panel's own rectangle there.
    const QPoint corner(m.left(), m.top());
    const QPoint middle = QRect(corner, place.size()).center();
    QCOMPARE(image.pixelColor(middle), fill);
    if (floating) {
        // Rounded: the panel's corner pixel lets what lies beneath through;
        // its edge is outlined lighter than its fill.
        QVERIFY(image.pixelColor(corner + QPoint(2, 2)).alpha() < 200);
        // The pixel at middle.x on row m.top() lies on the panel's top edge.
        QVERIFY(image.pixelColor(middle.x(), m.top()).value() > fill.value() + 10);
        // The shadow: dark and part see-through below the panel, gone in
        // the window's corner.
        const QColor below = image.pixelColor(middle.x(), m.top() + place.height() + 3);
        // This pixel is three rows below the panel, inside the bottom margin, and must be partly
        // but not fully opaque. The message prints it as #AARRGGBB.
        QVERIFY2(below.alpha() > 20 && below.alpha() < 255, qPrintable(below.name(QColor::HexArgb)));
        QVERIFY(below.value() < 40);
        // The window's own corner is outside the shadow and must be fully clear.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // A click on the shadow is a click outside the panel.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(middle.x(), m.top() + place.height() + 3));
        // The panel hides asynchronously, so the check retries.
        QTRY_VERIFY(!panel.isVisible());
    } else {
        // Square corners: the fill reaches the panel's very first pixel.
        QCOMPARE(image.pixelColor(corner), fill);
    }
}

void TestX11Desktop::trayColorsAsTheTrayTellsThem_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<std::optional<QColor>>("foreground");
    QTest::addColumn<QColor>("panel");
    // In each row the foreground must come back exactly as told, or as none when nothing is told.
    // The background must be the bar's colour, tray or not.
    QTest::newRow("light panel, foreground told") << true << std::optional(QColor(0x2e, 0x34, 0x36)) << QColor(0xf6, 0xf5, 0xf4);
    QTest::newRow("dark panel, foreground told") << true << std::optional(QColor(0xee, 0xee, 0xec)) << QColor(0x30, 0x30, 0x30);
    QTest::newRow("light panel, nothing told") << true << std::optional<QColor>() << QColor(0xee, 0xee, 0xee);
    QTest::newRow("dark panel, nothing told") << true << std::optional<QColor>() << QColor(0x30, 0x30, 0x30);
    QTest::newRow("no tray") << false << std::optional<QColor>() << QColor(0x30, 0x30, 0x30);
}

void TestX11Desktop::trayColorsAsTheTrayTellsThem()
{
    QFETCH(bool, tray);
    QFETCH(std::optional<QColor>, foreground);
    QFETCH(QColor, panel);
    // A tray of our own on another connection: a manager window that owns
    // the tray's selection, and a panel along the top of the screen.
    Observer host;
    xcb_connection_t *x = host.connection();
    // Root window of the server's first screen.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t overrideRedirect = 1;
    const xcb_window_t manager = xcb_generate_id(x);
    // An override-redirect 1×1 window at (-10,-10) that is never mapped. It serves only to own the
    // selection and carry the colours.
    xcb_create_window(x, XCB_COPY_FROM_PARENT, manager, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    if (tray)
        xcb_set_selection_owner(x, manager, host.atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    if (foreground) {
        // Widens an 8-bit channel to 16 bits: 0x2e becomes 0x2e2e, and 0xff becomes 0xffff.
        const auto wide = [](int channel) { return uint32_t(channel * 0x101); };
        // Four colours of three 16-bit channels each; only the first three values, the foreground,
        // come from the row.
        const uint32_t colors[12] = {wide(foreground->red()), wide(foreground->green()), wide(foreground->blue()),
                                     0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0};
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, manager, host.atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL,
                            32, 12, colors);
    }
    const xcb_window_t bar = xcb_generate_id(x);
    // Values follow the bit order of the mask, back pixel before override redirect. The alpha byte
    // of rgb() is masked off.
    const uint32_t values[] = {panel.rgb() & 0xFFFFFF, overrideRedirect};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, bar, root, 0, 0, 1280, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x, bar);
    // A width and height of zero clear the whole window to its background pixel.
    xcb_clear_area(x, 0, bar, 0, 0, 0, 0);
    // A reply arrives only after the server has handled every earlier request on this connection,
    // so the bar is painted before trayColors samples it.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); // all of the above is done

    // A 22×22 square at (1250,4) lies inside the 1280×30 bar.
    const TrayColors colors = trayColors(QRect(1250, 4, 22, 22));
    QCOMPARE(colors.foreground, foreground);
    QCOMPARE(colors.background, std::optional(panel));
    // A failing compare returns before these lines. The windows then go away when host's
    // destructor closes its connection.
    xcb_destroy_window(x, bar);
    xcb_destroy_window(x, manager);
    // The destroy requests need no reply, so flush sends them now.
    xcb_flush(x);
}

int main(int argc, char **argv)
{
    // Set before QApplication chooses its platform.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Must be chosen before any Quick window exists; panels then render in software, which
    // grabWindow reads back.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    TestX11Desktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11desktop.moc"
