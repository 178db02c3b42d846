// The mirror: the server's sinks, sources, modules and defaults, kept by
// one subscription and read under the mirror's lock.
#include "pulseaudio.h"
#include "pulseaudiointernal.h"

using namespace PulseInternal;

// Keeps a copy of the server's sinks, sources, module names and default device names.
// requestEverything sends four queries, and subscription events for sinks, sources, modules and
// the server then refetch or drop the one object they name. m_pendingLists counts the queries of
// that first listing; whichever answer brings it to zero sets m_synced, wakes threads waiting on
// m_changed and posts devicesReset. onSink and onSource turn libpulse's records into Devices, and
// storeDevice gives each an AudioObjectID that stays the same while the same name sits at the same
// server index. Fields shared with other threads are read and written under m_lock.
void PulseAudio::requestEverything()
{
    {
        QMutexLocker locker(&m_lock);
        // Four is one for the server info and one per list; the count is set before any query goes
        // out, so an answer that comes at once can't bring it to zero early.
        m_pendingLists = 4;
    }
    // The server info has no end-of-list call, so onServer counts itself down; the three lists
    // below do it through requestDone on their eol call.
    pa_operation_unref(pa_context_get_server_info(m_context, &PulseAudio::onServer, this));
    pa_operation_unref(pa_context_get_module_info_list(
        m_context,
        [](pa_context *c, const pa_module_info *info, int eol, void *self) {
            onModule(c, info, eol, self);
            // onModule ignores the eol call, so requestDone runs once per list, after its last
            // entry.
            if (eol)
                static_cast<PulseAudio *>(self)->requestDone();
        },
        this));
    pa_operation_unref(pa_context_get_sink_info_list(
        m_context,
        [](pa_context *c, const pa_sink_info *info, int eol, void *self) {
            onSink(c, info, eol, self);
            if (eol)
                static_cast<PulseAudio *>(self)->requestDone();
        },
        this));
    pa_operation_unref(pa_context_get_source_info_list(
        m_context,
        [](pa_context *c, const pa_source_info *info, int eol, void *self) {
            onSource(c, info, eol, self);
            if (eol)
                static_cast<PulseAudio *>(self)->requestDone();
        },
        this));
}

void PulseAudio::requestDone()
{
    QMutexLocker locker(&m_lock);
    // Only the answer that brings the count to zero marks the mirror synced; devicesReset is
    // posted after the lock is dropped.
    if (--m_pendingLists == 0) {
        m_synced = true;
        m_changed.wakeAll();
        locker.unlock();
        post([this] { emit devicesReset(); });
    }
}

void PulseAudio::onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *userdata)
{
    auto *self = static_cast<PulseAudio *>(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // New and changed objects are handled alike; only removal differs.
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        // A removed object can no longer be queried, so it is dropped from the mirror directly;
        // any other event reads it again and onSink stores it over the old entry.
        if (removed)
            self->removeDevice(true, index);
        else
            pa_operation_unref(pa_context_get_sink_info_by_index(context, index, &PulseAudio::onSink, self));
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (removed)
            self->removeDevice(false, index);
        else
            pa_operation_unref(pa_context_get_source_info_by_index(context, index, &PulseAudio::onSource, self));
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        // A changed default shows as a server event; once synced, onServer only updates the names
        // and leaves the counter alone.
        pa_operation_unref(pa_context_get_server_info(context, &PulseAudio::onServer, self));
        break;
    case PA_SUBSCRIPTION_EVENT_MODULE:
        if (removed) {
            QMutexLocker locker(&self->m_lock);
            self->m_modules.remove(index);
        } else {
            pa_operation_unref(pa_context_get_module_info(context, index, &PulseAudio::onModule, self));
        }
        break;
    // Events of any other facility leave the mirror as it is.
    default:
        break;
    }
}

namespace {

template <typename Info>
PulseAudio::Device deviceFrom(const Info *info, bool isSink)
{
    PulseAudio::Device d;
    d.index = info->index;
    d.isSink = isSink;
    d.name = text(info->name);
    d.description = text(info->description);
    d.volume = info->volume;
    d.mute = info->mute;
    d.ownerModule = info->owner_module;
    d.transport = PulseAudio::transportFor(text(info->driver), d.name, info->proplist);
    return d;
}

} // namespace

void PulseAudio::onSink(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    // The eol call carries no record.
    if (eol || !info)
        return;
    static_cast<PulseAudio *>(userdata)->storeDevice(deviceFrom(info, true));
}

void PulseAudio::onSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    // Monitors of sinks are no devices of their own.
    if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    static_cast<PulseAudio *>(userdata)->storeDevice(deviceFrom(info, false));
}

void PulseAudio::onServer(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *self = static_cast<PulseAudio *>(userdata);
    QMutexLocker locker(&self->m_lock);
    if (info) {
        self->m_defaultSink = text(info->default_sink_name);
        self->m_defaultSource = text(info->default_source_name);
    }
    self->m_changed.wakeAll();
    // Counts only during the first listing. Worked: with four pending and the server answering
    // first, the count goes to 3; later server events and the rereads after a refused default find
    // m_synced set and skip this.
    if (!self->m_synced && self->m_pendingLists > 0 && --self->m_pendingLists == 0) {
        self->m_synced = true;
        self->m_changed.wakeAll();
        locker.unlock();
        self->post([self] { emit self->devicesReset(); });
    }
}

void PulseAudio::onModule(pa_context *, const pa_module_info *info, int eol, void *userdata)
{
    if (eol || !info)
        return;
    auto *self = static_cast<PulseAudio *>(userdata);
    QMutexLocker locker(&self->m_lock);
    // A module already known by its index gets its name replaced.
    self->m_modules.insert(info->index, text(info->name));
}

void PulseAudio::storeDevice(const Device &device)
{
    AudioObjectID id = 0;
    {
        QMutexLocker locker(&m_lock);
        // The kind sits above the index: sink 5 keys as 2^32 + 5 and source 5 as 5, so a sink and
        // a source with the same index stay apart.
        const quint64 key = keyOf(device.isSink, device.index);
        const auto known = m_ids.constFind(key);
        // A server index that now holds another device gets a new ID.
        if (known != m_ids.constEnd() && m_devices.value(*known).name == device.name) {
            id = *known;
        } else {
            if (known != m_ids.constEnd())
                m_devices.remove(*known);
            // IDs are only taken from m_nextID upward and are not given out again.
            id = m_nextID++;
            m_ids.insert(key, id);
        }
        m_devices.insert(id, device);
        m_changed.wakeAll();
    }
    // sinkStored runs after m_lock is released; it reads m_creations and may send an unload.
    if (device.isSink)
        sinkStored(device, id);
}

void PulseAudio::injectDevice(const Device &device)
{
    // Stores a device without asking the server, under the mainloop lock that sinkStored needs,
    // and marks the mirror synced so the device list can be read; it neither wakes waiters nor
    // posts devicesReset.
    pa_threaded_mainloop_lock(m_loop);
    storeDevice(device);
    {
        QMutexLocker locker(&m_lock);
        m_synced = true;
    }
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseAudio::removeDevice(bool isSink, uint32_t index)
{
    QMutexLocker locker(&m_lock);
    // An unknown key gives 0, and nothing is removed then.
    const auto id = m_ids.take(keyOf(isSink, index));
    if (id)
        m_devices.remove(id);
    m_changed.wakeAll();
}

std::optional<PulseAudio::Device> PulseAudio::device(AudioObjectID id) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_devices.constFind(id);
    if (it == m_devices.constEnd())
        return std::nullopt;
    // The caller gets its own Device and reads it without the lock.
    return *it;
}

void PulseAudio::resync(const Device &d)
{
    // Without a ready connection the optimistic value stays until the next event for this device.
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    // Rereads just this device; onSink or onSource then store the server's values over the
    // mirror's.
    pa_operation *op = d.isSink ? pa_context_get_sink_info_by_index(m_context, d.index, &PulseAudio::onSink, this)
                                : pa_context_get_source_info_by_index(m_context, d.index, &PulseAudio::onSource, this);
    if (op)
        pa_operation_unref(op);
}
