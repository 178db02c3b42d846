/*
 * Follows the window manager's client list on a private xcb connection and turns it into launch
 * and quit signals. The constructor subscribes to property changes on the root window, and a
 * socket notifier calls readEvents. readEvents drains the queue, re-describes known windows whose
 * WM_CLASS changed, and calls update when anything moved. update rebuilds m_windows from the list.
 * It compares the set of "class:pid±" keys with the previous one and emits one signal per key
 * gained or lost. Any wait for a reply can pull events into xcb's queue, so each such path queues
 * another readEvents.
 */
#include "x11runningapps.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <memory>

namespace {
template<typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;
}

// A failed connection leaves m_x null with no notifier; readEvents and runningApplications then
// return nothing.
X11RunningApps::X11RunningApps(DesktopEntries entries, QString ownId, QObject *parent)
    : RunningApps(parent), m_entries(std::move(entries)), m_ownId(std::move(ownId))
{
    // A null display name means $DISPLAY and its default screen.
    m_x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_x)) {
        xcb_disconnect(m_x);
        m_x = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_x);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11RunningApps::readEvents);
    // Seeds m_windows and m_instances with what already runs, so later comparisons count only
    // changes.
    update();
}

X11RunningApps::~X11RunningApps()
{
    if (m_x)
        xcb_disconnect(m_x);
}

// Failures are cached as XCB_ATOM_NONE too, so a name is interned at most once per connection.
uint32_t X11RunningApps::atom(const char *name)
{
    const QByteArray key(name);
    if (const auto it = m_atoms.constFind(key); it != m_atoms.cend())
        return *it;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(key.size()), key.constData()), nullptr), &free);
    const uint32_t value = reply ? reply->atom : XCB_ATOM_NONE;
    m_atoms.insert(key, value);
    return value;
}

void X11RunningApps::readEvents()
{
    if (!m_x)
        return;
    bool listChanged = false;
    QSet<uint32_t> renamed;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x)) {
        // Masking with 0x7f clears the bit that marks events sent with SendEvent, so those match
        // too.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->window == m_root && notify->atom == atom("_NET_CLIENT_LIST"))
                listChanged = true;
            else if (notify->atom == XCB_ATOM_WM_CLASS && m_windows.contains(notify->window))
                renamed.insert(notify->window);
        }
        free(event);
    }
    // A dead connection would keep the socket readable forever, so the notifier is switched off
    // and the last known state stays.
    if (xcb_connection_has_error(m_x)) {
        m_notifier->setEnabled(false);
        return;
    }
    // Some programs name their window's class only after it is mapped: read
    // it again, so that the program is known by its new name.
    for (uint32_t id : std::as_const(renamed))
        m_windows.insert(id, describe(id));
    if (listChanged || !renamed.isEmpty())
        update();
}

QList<uint32_t> X11RunningApps::clientList()
{
    QList<uint32_t> windows;
    // long_length is in 32-bit units, so at most 4096 window ids are read; a missing or malformed
    // property gives an empty list.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &free);
    if (!reply || reply->format != 32)
        return windows;
    const auto *ids = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(ids[i]);
    return windows;
}

// All four requests go out before the first reply is awaited, so they share one round trip. Unread
// properties keep their defaults: empty names, pid 0, regular.
X11RunningApps::Window X11RunningApps::describe(uint32_t window)
{
    Window w;
    const auto classCookie = xcb_icccm_get_wm_class(m_x, window);
    const auto pidCookie = xcb_get_property(m_x, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);
    const auto typeCookie = xcb_get_property(m_x, 0, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16);
    const auto stateCookie = xcb_get_property(m_x, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32);

    xcb_icccm_get_wm_class_reply_t wmClass;
    if (xcb_icccm_get_wm_class_reply(m_x, classCookie, &wmClass, nullptr)) {
        w.instance = QString::fromLocal8Bit(wmClass.instance_name).left(256);
        w.wmClass = QString::fromLocal8Bit(wmClass.class_name).left(256);
        xcb_icccm_get_wm_class_reply_wipe(&wmClass);
    }
    Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(m_x, pidCookie, nullptr), &free);
    // A pid is taken only when the property holds exactly one 32-bit value.
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
        w.pid = *static_cast<const uint32_t *>(xcb_get_property_value(pid.get()));

    // Dialogs, docks, utilities and windows kept off the task bar are not
    // applications of their own.
    Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(m_x, typeCookie, nullptr), &free);
    if (type && type->format == 32 && xcb_get_property_value_length(type.get()) >= 4) {
        const uint32_t first = *static_cast<const uint32_t *>(xcb_get_property_value(type.get()));
        // Only the first listed type decides; a window without a type stays regular.
        w.regular = first == atom("_NET_WM_WINDOW_TYPE_NORMAL");
    }
    Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(m_x, stateCookie, nullptr), &free);
    if (state && state->format == 32) {
        const auto *atoms = static_cast<const uint32_t *>(xcb_get_property_value(state.get()));
        const int count = xcb_get_property_value_length(state.get()) / 4;
        for (int i = 0; i < count; ++i) {
            // Any skip-taskbar state overrides a normal type.
            if (atoms[i] == atom("_NET_WM_STATE_SKIP_TASKBAR"))
                w.regular = false;
        }
    }
    return w;
}

// Windows that left the list drop out because known is built from the current list alone. Cached
// descriptions are reused, and new windows are subscribed to and described.
void X11RunningApps::update()
{
    const QList<uint32_t> windows = clientList();
    QHash<uint32_t, Window> known;
    for (uint32_t id : windows) {
        if (m_windows.contains(id)) {
            known.insert(id, m_windows.value(id));
            continue;
        }
        // Followed before it is read, so that no change falls in between.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_x, id, XCB_CW_EVENT_MASK, &mask);
        known.insert(id, describe(id));
    }
    m_windows = known;

    QSet<QString> instances;
    for (const Window &w : std::as_const(m_windows))
        // A program's first regular window counts as its launch, even when a
        // splash or a dialog came first.
        instances.insert(w.wmClass + u':' + QString::number(w.pid) + (w.regular ? u'+' : u'-'));
    const qsizetype started = (instances - m_instances).size();
    const qsizetype quit = (m_instances - instances).size();
    m_instances = instances;
    // Replies read above may have pulled events off the socket, where the
    // notifier no longer sees them.
    QMetaObject::invokeMethod(this, &X11RunningApps::readEvents, Qt::QueuedConnection);
    // Emitted only after m_windows and m_instances are current, so a slot that asks for the
    // running applications sees the new state.
    for (qsizetype i = 0; i < started; ++i)
        emit launched();
    for (qsizetype i = 0; i < quit; ++i)
        emit terminated();
}

// Reads the client list afresh and yields one entry per window. A window not yet cached is
// described on the spot but not stored. Its own process is found by pid and gets m_ownId without a
// name. A window matching no desktop entry gets an empty identifier and name.
QList<RunningApplication> X11RunningApps::runningApplications()
{
    QList<RunningApplication> apps;
    if (!m_x)
        return apps;
    const uint32_t self = uint32_t(QCoreApplication::applicationPid());
    for (uint32_t id : clientList()) {
        const Window w = m_windows.contains(id) ? m_windows.value(id) : describe(id);
        RunningApplication app;
        app.activationPolicy = w.regular ? RunningApplication::Regular : RunningApplication::Accessory;
        if (w.pid == self) {
            app.bundleIdentifier = m_ownId;
        } else if (const auto entry = m_entries.match(w.instance, w.wmClass)) {
            app.bundleIdentifier = entry->id;
            app.localizedName = entry->name;
        }
        apps.append(app);
    }
    // The replies read above may have pulled events into xcb's queue.
    QMetaObject::invokeMethod(this, &X11RunningApps::readEvents, Qt::QueuedConnection);
    return apps;
}
