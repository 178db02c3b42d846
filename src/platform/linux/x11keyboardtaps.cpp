#include "x11keyboardtaps.h"

#include <QSocketNotifier>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>

class X11KeyboardTap : public KeyboardTap
{
public:
    X11KeyboardTap(X11KeyboardTaps *owner, xcb_connection_t *connection, int screen)
        : m_owner(owner), m_connection(connection)
    {
        owner->m_taps.append(this);
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screen && roots.rem > 1; ++i)
            xcb_screen_next(&roots);
        m_root = roots.data->root;

        // XInput2 requests are only honoured once the client has said which
        // version it speaks.
        const xcb_query_extension_reply_t *xi = xcb_get_extension_data(m_connection, &xcb_input_id);
        if (xi && xi->present) {
            auto cookie = xcb_input_xi_query_version(m_connection, 2, 0);
            xcb_input_xi_query_version_reply_t *reply = xcb_input_xi_query_version_reply(m_connection, cookie, nullptr);
            m_xiOpcode = reply && reply->major_version >= 2 ? xi->major_opcode : 0;
            free(reply);
        }

        // A broken grab shows as focus leaving the grab window with mode Ungrab;
        // a keyboard plugged in during the lock as a hierarchy change.
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        if (m_xiOpcode) {
            struct
            {
                xcb_input_event_mask_t head;
                uint32_t mask;
            } select{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
            xcb_input_xi_select_events(m_connection, m_root, 1, &select.head);
        }
        xcb_flush(m_connection);

        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    ~X11KeyboardTap() override { invalidate(); }

    bool enable(bool on) override
    {
        if (!m_connection)
            return false;
        m_enabled = on;
        if (!on) {
            ungrab();
            return false;
        }
        m_grabbed = grab();
        // Waiting for the grab's replies may have read events into xcb's
        // queue, where the socket notifier never sees them.
        QMetaObject::invokeMethod(this, [this] {
            if (m_connection)
                readEvents();
        }, Qt::QueuedConnection);
        return m_grabbed;
    }

    void invalidate() override
    {
        if (m_owner)
            m_owner->m_taps.removeOne(this);
        m_owner = nullptr;
        m_enabled = false;
        m_grabbed = false;
        delete m_notifier;
        m_notifier = nullptr;
        if (m_connection)
            xcb_disconnect(m_connection); // the server drops every grab of ours
        m_connection = nullptr;
    }

    bool grabbed() const { return m_grabbed; }

private:
    bool grab()
    {
        auto core = xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC);
        xcb_grab_keyboard_reply_t *coreReply = xcb_grab_keyboard_reply(m_connection, core, nullptr);
        const bool coreGrabbed = coreReply && coreReply->status == XCB_GRAB_STATUS_SUCCESS;
        free(coreReply);
        if (!coreGrabbed)
            return false;
        if (!m_xiOpcode)
            return true;

        // Grabbing a slave keyboard takes it off its master for the grab's
        // length, so its keys go nowhere but here.
        QList<xcb_input_device_id_t> keyboards;
        auto query = xcb_input_xi_query_device(m_connection, XCB_INPUT_DEVICE_ALL);
        if (xcb_input_xi_query_device_reply_t *reply = xcb_input_xi_query_device_reply(m_connection, query, nullptr)) {
            for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem; xcb_input_xi_device_info_next(&it)) {
                if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD)
                    keyboards.append(it.data->deviceid);
            }
            free(reply);
        }
        const uint32_t keys = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
        QList<xcb_input_xi_grab_device_cookie_t> cookies;
        for (xcb_input_device_id_t id : std::as_const(keyboards))
            cookies.append(xcb_input_xi_grab_device(m_connection, m_root, XCB_CURRENT_TIME, XCB_NONE, id,
                                                    XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                                    XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &keys));
        bool all = true;
        for (auto cookie : std::as_const(cookies)) {
            xcb_input_xi_grab_device_reply_t *reply = xcb_input_xi_grab_device_reply(m_connection, cookie, nullptr);
            all = all && reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
            free(reply);
        }
        m_slaves = keyboards;
        if (!all) {
            // A keyboard held by someone else would still type: no lock at all.
            ungrab();
            return false;
        }
        return true;
    }

    void ungrab()
    {
        m_grabbed = false;
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        for (xcb_input_device_id_t id : std::as_const(m_slaves))
            xcb_input_xi_ungrab_device(m_connection, XCB_CURRENT_TIME, id);
        m_slaves.clear();
        xcb_flush(m_connection);
    }

    void readEvents()
    {
        bool broken = false;
        bool keyboardAdded = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
                const auto *focus = reinterpret_cast<xcb_focus_in_event_t *>(event);
                broken = broken || focus->mode == XCB_NOTIFY_MODE_UNGRAB;
            } else if (type == XCB_GE_GENERIC && m_xiOpcode) {
                const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
                if (generic->extension == m_xiOpcode && generic->event_type == XCB_INPUT_HIERARCHY) {
                    const auto *hierarchy = reinterpret_cast<xcb_input_hierarchy_event_t *>(event);
                    keyboardAdded = keyboardAdded
                                    || (hierarchy->flags & (XCB_INPUT_HIERARCHY_MASK_SLAVE_ADDED
                                                            | XCB_INPUT_HIERARCHY_MASK_SLAVE_ATTACHED
                                                            | XCB_INPUT_HIERARCHY_MASK_DEVICE_ENABLED));
                }
            }
            // Key events that the grab brought here are simply dropped.
            free(event);
        }
        if (xcb_connection_has_error(m_connection)) {
            // The server is gone or threw us out: so is the grab.
            m_notifier->setEnabled(false);
            broken = true;
        }
        // Only a grab we believe we hold can be broken; the Ungrab that our
        // own release causes arrives after m_grabbed went false.
        if (!m_enabled || !m_grabbed)
            return;
        if (!broken && keyboardAdded) {
            broken = !grab();
            // Waiting for the grab's replies may have queued events inside
            // xcb, where the notifier no longer sees them.
            QMetaObject::invokeMethod(this, &X11KeyboardTap::readEvents, Qt::QueuedConnection);
        }
        if (broken) {
            m_grabbed = false;
            emit disabledBySystem();
        }
    }

    X11KeyboardTaps *m_owner;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_xiOpcode = 0;
    QList<xcb_input_device_id_t> m_slaves;
    QSocketNotifier *m_notifier = nullptr;
    bool m_enabled = false;
    bool m_grabbed = false;
};

X11KeyboardTaps::X11KeyboardTaps(QByteArray display) : m_display(std::move(display)) {}

X11KeyboardTaps::~X11KeyboardTaps()
{
    const QList<X11KeyboardTap *> taps = m_taps; // each one leaves the list
    for (X11KeyboardTap *tap : taps)
        tap->invalidate();
}

std::unique_ptr<KeyboardTap> X11KeyboardTaps::createTap()
{
    // In a Wayland session an X grab holds back X programs only: the
    // desktop's own windows would go on getting every key.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return nullptr;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<X11KeyboardTap>(this, connection, screen);
}

bool X11KeyboardTaps::holdsKeyboard() const
{
    return std::any_of(m_taps.begin(), m_taps.end(), [](X11KeyboardTap *tap) { return tap->grabbed(); });
}
