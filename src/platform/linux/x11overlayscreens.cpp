/*
 * Answers the overlay's screen and window questions on X11 through the connection Qt already uses.
 * Screen geometry comes from QScreen alone. Compositing and stacking are read from or sent to the
 * X server. When Qt runs on a platform other than X11, each X-dependent call falls back to a fixed
 * answer or does nothing. Each request that changes a window is flushed at once rather than left
 * in xcb's output buffer.
 */
#include "x11overlayscreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Null when there is no application object or Qt is not on its X11 platform plugin; every caller
// tests for that.
xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

// The focused window's screen. With no focus window, or one without a screen, nothing is returned
// and the caller makes the choice.
std::optional<QRect> X11OverlayScreens::mainScreen()
{
    QWindow *focused = QGuiApplication::focusWindow();
    if (focused && focused->screen())
        return focused->screen()->geometry();
    return std::nullopt;
}

// The primary screen comes first, then the rest in Qt's order; the loop skips the primary so it is
// not listed twice.
QList<QRect> X11OverlayScreens::screens()
{
    QList<QRect> frames;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        frames.append(primary->geometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            frames.append(screen->geometry());
    }
    return frames;
}

bool X11OverlayScreens::compositing()
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return true; // Wayland: the compositor is the display server
    // The X screen Qt's windows live on: the one DISPLAY names.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // Example: ":0.1" has its dot at 2, after the colon at 0, so the screen is 1. "a.b:0" has its
    // dot before the colon and ":0" has none, so both stay at 0.
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false; // nobody ever asked for it: no compositor
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A selection with no owner means no compositing manager is running now.
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

void X11OverlayScreens::passInputThrough(QWindow &window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return; // Qt's own transparent-for-input flag is all there is
    // Sets the input shape to zero rectangles: the window takes no pointer input, and clicks reach
    // whatever lies below it.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window.winId()), 0, 0, 0, nullptr);
    xcb_flush(connection);
}

void X11OverlayScreens::stackBelow(QWindow &overlay, QWindow *window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The window's frame is the ancestor that is a child of the root window;
    // only a sibling can be stacked against.
    xcb_window_t top = window && window->isExposed() ? xcb_window_t(window->winId()) : XCB_NONE;
    // Climbs one parent per round trip. A failed query gives XCB_NONE, which ends the walk and
    // falls to raising the overlay.
    while (top != XCB_NONE) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr);
        const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
        free(tree);
        if (parent == root)
            break;
        top = parent;
    }
    if (top != XCB_NONE) {
        const uint32_t values[] = {top, XCB_STACK_MODE_BELOW};
        xcb_configure_window(connection, xcb_window_t(overlay.winId()),
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        // With no exposed window to stack against, the overlay is simply raised above its
        // siblings.
        const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection, xcb_window_t(overlay.winId()), XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(connection);
}
