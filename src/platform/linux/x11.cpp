#include "x11.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

// Tests whether an X keyboard grab on the first screen's root window would succeed by taking it
// and releasing it at once. Without an X11 connection, for instance on another Qt platform, it
// returns false.
bool x11CanGrabKeyboard()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *conn = x11 ? x11->connection() : nullptr;
    if (!conn)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    if (!screen)
        return false;
    auto cookie = xcb_grab_keyboard(conn, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(conn, cookie, nullptr);
    const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);
    // The flush sends the ungrab at once, so the keyboard is not left grabbed until some later
    // request.
    if (granted) {
        xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
        xcb_flush(conn);
    }
    return granted;
}
