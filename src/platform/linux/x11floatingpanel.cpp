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

} // namespace

void keepPanelFloating(QWindow &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *x = x11 ? x11->connection() : nullptr;
    if (!x)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t motif = internAtom(x, "_MOTIF_WM_HINTS");
    const xcb_atom_t desktop = internAtom(x, "_NET_WM_DESKTOP");
    const xcb_atom_t state = internAtom(x, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(x, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = internAtom(x, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t hidden = internAtom(x, "_NET_WM_STATE_HIDDEN");

    MotifHints hints;
    hints.flags = motifFunctions | motifDecorations;
    hints.functions = motifMove;
    // A border alone: some window managers (openbox) draw every button with
    // any title bar, whatever the functions allow.
    hints.decorations = motifBorder;
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, sizeof(hints) / 4, &hints);

    if (!window.isVisible()) {
        // Read when the window manager takes the window on; Qt adds its own
        // states to the list when it maps the window.
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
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
        for (xcb_atom_t wanted : {sticky, above}) {
            if (!states.contains(wanted))
                states.append(wanted);
        }
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                            states.constData());
    } else {
        // A managed window asks the window manager through the root window.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const auto ask = [&](xcb_atom_t type, std::initializer_list<uint32_t> data) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            std::copy(data.begin(), data.end(), event.data.data32);
            xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&event));
        };
        constexpr uint32_t add = 1;
        constexpr uint32_t fromApplication = 1;
        ask(state, {add, sticky, above, fromApplication});
        ask(desktop, {everyDesktop, fromApplication});
    }
    xcb_flush(x);
}
