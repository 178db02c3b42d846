#include "platform/floatingpanel.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template<typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

xcb_atom_t internAtom(xcb_connection_t *x, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The Motif hints most window managers read for the frame they draw: the
// functions the user may call and the decorations drawn for them.
struct MotifHints
{
    uint32_t flags = 0;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    int32_t inputMode = 0;
    uint32_t status = 0;
};
constexpr uint32_t motifFunctions = 1 << 0;
constexpr uint32_t motifDecorations = 1 << 1;
constexpr uint32_t motifMove = 1 << 2;
constexpr uint32_t motifBorder = 1 << 1;

constexpr uint32_t everyDesktop = 0xFFFFFFFF;

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Asks the window manager for a managed window, through the root window.
void ask(xcb_connection_t *x, xcb_window_t id, xcb_atom_t type, std::initializer_list<uint32_t> data)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

// Adds states to a window's _NET_WM_STATE. A hidden window's list is read
// when the window manager takes the window on (Qt adds its own states to it
// when it maps the window); a shown one's is the window manager's to change.
void addStates(xcb_connection_t *x, QWindow &window, const QList<xcb_atom_t> &add)
{
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = internAtom(x, "_NET_WM_STATE");
    if (window.isVisible()) {
        constexpr uint32_t adding = 1;
        constexpr uint32_t fromApplication = 1;
        for (xcb_atom_t atom : add)
            ask(x, id, state, {adding, atom, 0, fromApplication});
        return;
    }
    const xcb_atom_t hidden = internAtom(x, "_NET_WM_STATE_HIDDEN");
    QList<xcb_atom_t> states;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr), &free);
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
            if (atoms[i] != hidden)
                states.append(atoms[i]);
        }
    }
    for (xcb_atom_t wanted : add) {
        if (!states.contains(wanted))
            states.append(wanted);
    }
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.constData());
}

// Task bars and pagers read the first two; KDE's window switcher the third.
QList<xcb_atom_t> offTaskbarStates(xcb_connection_t *x)
{
    return {internAtom(x, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(x, "_NET_WM_STATE_SKIP_PAGER"),
            internAtom(x, "_KDE_NET_WM_STATE_SKIP_SWITCHER")};
}

} // namespace

void keepPanelFloating(QWindow &window)
{
    xcb_connection_t *x = qtConnection();
    if (!x)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t motif = internAtom(x, "_MOTIF_WM_HINTS");
    const xcb_atom_t desktop = internAtom(x, "_NET_WM_DESKTOP");

    MotifHints hints;
    hints.flags = motifFunctions | motifDecorations;
    hints.functions = motifMove;
    // A border alone: some window managers (openbox) draw every button with
    // any title bar, whatever the functions allow.
    hints.decorations = motifBorder;
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, sizeof(hints) / 4, &hints);

    constexpr uint32_t fromApplication = 1;
    if (!window.isVisible())
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    else
        ask(x, id, desktop, {everyDesktop, fromApplication});
    addStates(x, window,
              QList<xcb_atom_t>{internAtom(x, "_NET_WM_STATE_STICKY"), internAtom(x, "_NET_WM_STATE_ABOVE")}
                  + offTaskbarStates(x));
    xcb_flush(x);
}

void keepOffTaskbars(QWindow &window)
{
    if (xcb_connection_t *x = qtConnection()) {
        addStates(x, window, offTaskbarStates(x));
        xcb_flush(x);
    }
}

void setShadowMargins(QWindow &window, const QMargins &margins)
{
    xcb_connection_t *x = qtConnection();
    if (!x)
        return;
    // GTK's name, which window managers read for any client's shadow.
    const xcb_atom_t extents = internAtom(x, "_GTK_FRAME_EXTENTS");
    const auto id = xcb_window_t(window.winId());
    if (margins.isNull()) {
        xcb_delete_property(x, id, extents);
    } else {
        const uint32_t values[] = {uint32_t(margins.left()), uint32_t(margins.right()), uint32_t(margins.top()),
                                   uint32_t(margins.bottom())};
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, extents, XCB_ATOM_CARDINAL, 32, 4, values);
    }
    xcb_flush(x);
}

bool hasKeyboardFocus(QWindow &window)
{
    xcb_connection_t *x = qtConnection();
    if (!x)
        return true;
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr), &free);
    return focus && focus->focus == xcb_window_t(window.winId());
}

void takeKeyboardFocus(QWindow &window)
{
    if (xcb_connection_t *x = qtConnection()) {
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window.winId()), XCB_CURRENT_TIME);
        xcb_flush(x);
    }
}
