#include "pulseaudio.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int callTimeoutMs = 1000;

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QString property(pa_proplist *properties, const char *key)
{
    return properties ? text(pa_proplist_gets(properties, key)) : QString();
}

float scalar(pa_volume_t v)
{
    return std::min(1.0f, float(double(v) / double(PA_VOLUME_NORM)));
}

pa_volume_t volumeOf(float value)
{
    return pa_volume_t(std::lround(double(std::clamp(value, 0.0f, 1.0f)) * double(PA_VOLUME_NORM)));
}

// Sink and module names reach the server inside module arguments, so only
// the characters device names are made of are let through.
bool safeName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.:@+-]{1,200}$"));
    return allowed.match(name).hasMatch();
}

bool safeDescription(const QString &description)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9 _.:@+-]{1,100}$"));
    return allowed.match(description).hasMatch();
}

} // namespace

struct PulseAudio::Call
{
    QMutex lock;
    QWaitCondition done;
    bool finished = false;
    OSStatus status = 0;
    uint32_t index = PA_INVALID_INDEX;

    void finish(OSStatus s, uint32_t i = PA_INVALID_INDEX)
    {
        QMutexLocker locker(&lock);
        if (finished)
            return;
        status = s;
        index = i;
        finished = true;
        done.wakeAll();
    }
};

namespace {

using CallPtr = std::shared_ptr<PulseAudio::Call>;

OSStatus errorOf(pa_context *context)
{
    const int e = pa_context_errno(context);
    return e ? e : PA_ERR_UNKNOWN;
}

} // namespace

uint32_t PulseAudio::transportFor(const QString &driver, const QString &name, pa_proplist *properties)
{
    const QString bus = property(properties, PA_PROP_DEVICE_BUS);
    const QString formFactor = property(properties, PA_PROP_DEVICE_FORM_FACTOR);
    const QString description = property(properties, PA_PROP_DEVICE_DESCRIPTION);
    if (driver.contains(QLatin1String("combine")))
        return Audio::transportAggregate;
    if (bus == QLatin1String("bluetooth") || name.startsWith(QLatin1String("bluez")))
        return Audio::transportBluetooth;
    if (bus == QLatin1String("usb"))
        return Audio::transportUSB;
    if (formFactor == QLatin1String("internal"))
        return Audio::transportBuiltIn;
    const bool display = description.contains(QLatin1String("HDMI")) || description.contains(QLatin1String("DisplayPort"));
    if ((bus == QLatin1String("pci") || bus == QLatin1String("platform")) && !display)
        return Audio::transportBuiltIn;
    if (driver.contains(QLatin1String("null")))
        return Audio::transportVirtual;
    return 0;
}

PulseAudio::PulseAudio(const QString &server) : m_server(server)
{
    m_loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_loop, "tavlo-pulse");
    pa_threaded_mainloop_lock(m_loop);
    connectContext();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_start(m_loop);
}

PulseAudio::~PulseAudio()
{
    pa_threaded_mainloop_lock(m_loop);
    if (m_reconnect)
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_reconnect);
    m_reconnect = nullptr;
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

// Runs on libpulse's thread, or with its lock held.
void PulseAudio::connectContext()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tavlo");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "tavlo");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Tavlo", properties);
    pa_proplist_free(properties);
    pa_context_set_state_callback(m_context, &PulseAudio::onState, this);
    pa_context_set_subscribe_callback(m_context, &PulseAudio::onEvent, this);
    const QByteArray server = m_server.toUtf8();
    const bool started =
        pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
        >= 0;
    {
        QMutexLocker locker(&m_lock);
        m_connecting = started;
        m_changed.wakeAll();
    }
    if (!started)
        scheduleReconnect();
}

void PulseAudio::scheduleReconnect()
{
    if (m_reconnect)
        return;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(m_backoffMs) * PA_USEC_PER_MSEC);
    // Back off while no server answers, so an idle Tavlo stays idle.
    m_backoffMs = std::min(m_backoffMs * 2, 30000);
    m_reconnect = api->time_new(
        api, &when,
        [](pa_mainloop_api *a, pa_time_event *e, const timeval *, void *userdata) {
            auto *self = static_cast<PulseAudio *>(userdata);
            a->time_free(e);
            self->m_reconnect = nullptr;
            if (self->m_context) {
                pa_context_set_state_callback(self->m_context, nullptr, nullptr);
                pa_context_set_subscribe_callback(self->m_context, nullptr, nullptr);
                pa_context_disconnect(self->m_context);
                pa_context_unref(self->m_context);
                self->m_context = nullptr;
            }
            self->connectContext();
        },
        this);
}

void PulseAudio::onState(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseAudio *>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->m_backoffMs = 500;
        pa_operation_unref(pa_context_subscribe(
            context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                   | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_MODULE),
            nullptr, nullptr));
        self->requestEverything();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        QMutexLocker locker(&self->m_lock);
        self->m_devices.clear();
        self->m_modules.clear();
        self->m_defaultSink.clear();
        self->m_defaultSource.clear();
        self->m_synced = false;
        self->m_connecting = false;
        ++self->m_failures;
        self->m_changed.wakeAll();
        locker.unlock();
        self->scheduleReconnect();
        break;
    }
    default:
        break;
    }
}

void PulseAudio::requestEverything()
{
    {
        QMutexLocker locker(&m_lock);
        m_pendingLists = 4;
    }
    pa_operation_unref(pa_context_get_server_info(m_context, &PulseAudio::onServer, this));
    pa_operation_unref(pa_context_get_module_info_list(
        m_context,
        [](pa_context *c, const pa_module_info *info, int eol, void *self) {
            onModule(c, info, eol, self);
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
    if (--m_pendingLists == 0) {
        m_synced = true;
        m_changed.wakeAll();
    }
}

void PulseAudio::onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *userdata)
{
    auto *self = static_cast<PulseAudio *>(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        if (removed)
            self->removeDevice(sinkBit | index);
        else
            pa_operation_unref(pa_context_get_sink_info_by_index(context, index, &PulseAudio::onSink, self));
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (removed)
            self->removeDevice(sourceBit | index);
        else
            pa_operation_unref(pa_context_get_source_info_by_index(context, index, &PulseAudio::onSource, self));
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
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
    if (!self->m_synced && self->m_pendingLists > 0 && --self->m_pendingLists == 0) {
        self->m_synced = true;
        self->m_changed.wakeAll();
    }
}

void PulseAudio::onModule(pa_context *, const pa_module_info *info, int eol, void *userdata)
{
    if (eol || !info)
        return;
    auto *self = static_cast<PulseAudio *>(userdata);
    QMutexLocker locker(&self->m_lock);
    self->m_modules.insert(info->index, text(info->name));
}

void PulseAudio::storeDevice(const Device &device)
{
    QMutexLocker locker(&m_lock);
    m_devices.insert((device.isSink ? sinkBit : sourceBit) | device.index, device);
    m_changed.wakeAll();
}

void PulseAudio::removeDevice(AudioObjectID id)
{
    QMutexLocker locker(&m_lock);
    m_devices.remove(id);
    m_changed.wakeAll();
}

bool PulseAudio::waitForSync(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QMutexLocker locker(&m_lock);
    const int failures = m_failures;
    while (!m_synced && m_connecting && m_failures == failures) {
        if (!m_changed.wait(&m_lock, deadline))
            break;
    }
    return m_synced;
}

bool PulseAudio::isSynced() const
{
    QMutexLocker locker(&m_lock);
    return m_synced;
}

std::optional<PulseAudio::Device> PulseAudio::device(AudioObjectID id) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_devices.constFind(id);
    if (it == m_devices.constEnd())
        return std::nullopt;
    return *it;
}

OSStatus PulseAudio::call(const std::function<pa_operation *(pa_context *, Call *)> &start, uint32_t *index)
{
    auto pending = std::make_shared<Call>();
    pa_threaded_mainloop_lock(m_loop);
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(m_loop);
        return Audio::notRunning;
    }
    // The callback owns one reference, so an answer that comes after the
    // time-out finds its call still there.
    auto *held = new CallPtr(pending);
    pa_operation *op = start(m_context, reinterpret_cast<Call *>(held));
    if (!op) {
        const OSStatus status = errorOf(m_context);
        delete held;
        pa_threaded_mainloop_unlock(m_loop);
        return status;
    }
    pa_operation_unref(op);
    pa_threaded_mainloop_unlock(m_loop);

    // A server that stopped answering costs the caller this long at most.
    QMutexLocker locker(&pending->lock);
    if (!pending->finished)
        pending->done.wait(&pending->lock, QDeadlineTimer(callTimeoutMs));
    if (index)
        *index = pending->index;
    return pending->finished ? pending->status : Audio::notRunning;
}

namespace {

void successCallback(pa_context *context, int success, void *userdata)
{
    auto *held = reinterpret_cast<CallPtr *>(userdata);
    (*held)->finish(success ? 0 : errorOf(context));
    delete held;
}

void indexCallback(pa_context *context, uint32_t index, void *userdata)
{
    auto *held = reinterpret_cast<CallPtr *>(userdata);
    (*held)->finish(index == PA_INVALID_INDEX ? errorOf(context) : 0, index);
    delete held;
}

} // namespace

OSStatus PulseAudio::getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size)
{
    if (object == Audio::systemObject) {
        if (address.selector != Audio::devices)
            return address.selector == Audio::defaultOutputDevice || address.selector == Audio::defaultInputDevice
                       ? (*size = 4, 0)
                       : Audio::unknownProperty;
        QMutexLocker locker(&m_lock);
        *size = uint32_t(m_devices.size() * sizeof(AudioObjectID));
        return 0;
    }
    const auto d = device(object);
    if (!d)
        return Audio::badObject;
    if (address.selector == Audio::streamConfiguration) {
        const bool has = d->isSink == (address.scope == Audio::scopeOutput);
        *size = uint32_t(sizeof(uint32_t) + (has ? sizeof(AudioBufferDescription) : 0));
        return 0;
    }
    *size = 4;
    return 0;
}

OSStatus PulseAudio::getPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size,
                                     void *data)
{
    auto put = [&](const void *bytes, uint32_t length) { return Audio::copyOut(bytes, length, size, data); };
    if (object == Audio::systemObject) {
        QMutexLocker locker(&m_lock);
        if (address.selector == Audio::devices) {
            QList<AudioObjectID> ids = m_devices.keys(); // sinks, then sources, by index
            const auto length = uint32_t(std::min<qsizetype>(ids.size() * 4, *size / 4 * 4));
            memcpy(data, ids.constData(), length);
            *size = length;
            return 0;
        }
        if (address.selector == Audio::defaultOutputDevice || address.selector == Audio::defaultInputDevice) {
            const bool output = address.selector == Audio::defaultOutputDevice;
            const QString &name = output ? m_defaultSink : m_defaultSource;
            for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
                if (it->isSink == output && it->name == name) {
                    const AudioObjectID id = it.key();
                    return put(&id, 4);
                }
            }
            return Audio::unknownProperty;
        }
        return Audio::unknownProperty;
    }
    const auto d = device(object);
    if (!d)
        return Audio::badObject;
    switch (address.selector) {
    case Audio::streamConfiguration: {
        const bool has = d->isSink == (address.scope == Audio::scopeOutput);
        uint32_t bytes[3] = {has ? 1u : 0u, d->volume.channels, d->volume.channels * 4u * 512u};
        return put(bytes, has ? 12 : 4);
    }
    case Audio::transportType:
        return put(&d->transport, 4);
    case Audio::volumeScalar: {
        const bool right = d->isSink ? address.scope == Audio::scopeOutput
                                     : address.scope == Audio::scopeInput && address.element == 0;
        if (!right || address.element > d->volume.channels)
            return Audio::unknownProperty;
        const float v = address.element == 0 ? scalar(pa_cvolume_max(&d->volume))
                                              : scalar(d->volume.values[address.element - 1]);
        return put(&v, 4);
    }
    case Audio::mute: {
        if (d->isSink || address.scope != Audio::scopeInput || address.element != 0)
            return Audio::unknownProperty;
        const uint32_t v = d->mute ? 1 : 0;
        return put(&v, 4);
    }
    }
    return Audio::unknownProperty;
}

OSStatus PulseAudio::getPropertyString(AudioObjectID object, const AudioPropertyAddress &address,
                                       std::optional<QString> *value)
{
    const auto d = device(object);
    if (!d)
        return Audio::badObject;
    if (address.selector == Audio::deviceUID) {
        *value = d->name;
        return 0;
    }
    if (address.selector == Audio::name) {
        if (d->description.isEmpty())
            value->reset();
        else
            *value = d->description;
        return 0;
    }
    return Audio::unknownProperty;
}

bool PulseAudio::hasProperty(AudioObjectID object, const AudioPropertyAddress &address)
{
    const auto d = device(object);
    if (!d)
        return false;
    if (address.selector == Audio::volumeScalar)
        return d->isSink ? address.scope == Audio::scopeOutput && address.element <= d->volume.channels
                         : address.scope == Audio::scopeInput && address.element == 0;
    if (address.selector == Audio::mute)
        return !d->isSink && address.scope == Audio::scopeInput && address.element == 0;
    return false;
}

OSStatus PulseAudio::isPropertySettable(AudioObjectID object, const AudioPropertyAddress &address, bool *settable)
{
    if (object == Audio::systemObject) {
        *settable = address.selector == Audio::defaultOutputDevice || address.selector == Audio::defaultInputDevice;
        return 0;
    }
    if (!device(object))
        return Audio::badObject;
    if (!hasProperty(object, address))
        return Audio::unknownProperty;
    *settable = true;
    return 0;
}

OSStatus PulseAudio::setPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size,
                                     const void *data)
{
    if (size != 4)
        return Audio::badSize;
    uint32_t u = 0;
    float f = 0;
    memcpy(&u, data, 4);
    memcpy(&f, data, 4);

    if (object == Audio::systemObject) {
        const bool output = address.selector == Audio::defaultOutputDevice;
        if (!output && address.selector != Audio::defaultInputDevice)
            return Audio::unknownProperty;
        const auto d = device(u);
        if (!d || d->isSink != output)
            return Audio::badObject;
        const QByteArray name = d->name.toUtf8();
        const OSStatus status = call([&](pa_context *c, Call *held) {
            return output ? pa_context_set_default_sink(c, name.constData(), successCallback, held)
                          : pa_context_set_default_source(c, name.constData(), successCallback, held);
        });
        if (status == 0) {
            QMutexLocker locker(&m_lock);
            (output ? m_defaultSink : m_defaultSource) = d->name;
        }
        return status;
    }

    const auto d = device(object);
    if (!d)
        return Audio::badObject;
    if (!hasProperty(object, address))
        return Audio::unknownProperty;

    if (address.selector == Audio::mute) {
        const OSStatus status = call([&](pa_context *c, Call *held) {
            return pa_context_set_source_mute_by_index(c, d->index, u != 0, successCallback, held);
        });
        if (status == 0) {
            QMutexLocker locker(&m_lock);
            if (auto it = m_devices.find(object); it != m_devices.end())
                it->mute = u != 0;
        }
        return status;
    }

    pa_cvolume volume = d->volume;
    const pa_volume_t target = volumeOf(std::isnan(f) ? 1.0f : f);
    if (address.element == 0) {
        if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED)
            pa_cvolume_set(&volume, volume.channels, target);
        else
            pa_cvolume_scale(&volume, target);
    } else {
        volume.values[address.element - 1] = target;
    }
    const OSStatus status = call([&](pa_context *c, Call *held) {
        return d->isSink ? pa_context_set_sink_volume_by_index(c, d->index, &volume, successCallback, held)
                         : pa_context_set_source_volume_by_index(c, d->index, &volume, successCallback, held);
    });
    if (status == 0) {
        // The server's own change event confirms it shortly; reads in between
        // already see the new level.
        QMutexLocker locker(&m_lock);
        if (auto it = m_devices.find(object); it != m_devices.end())
            it->volume = volume;
    }
    return status;
}

OSStatus PulseAudio::createAggregateDevice(const QVariantMap &description, AudioObjectID *device)
{
    *device = 0;
    const QString uid = description.value(Audio::aggregateUID).toString();
    const QString name = description.value(Audio::aggregateName).toString();
    QStringList members;
    for (const QVariant &sub : description.value(Audio::aggregateSubDevices).toList())
        members.append(sub.toMap().value(Audio::subDeviceUID).toString());
    if (!safeName(uid) || !safeDescription(name) || members.isEmpty())
        return PA_ERR_INVALID;
    for (const QString &member : std::as_const(members)) {
        if (!safeName(member))
            return PA_ERR_INVALID;
    }
    // module-combine-sink plays every channel on every member (stacked) and
    // resamples each member to the first (the clock), with drift
    // compensation always on.
    const QByteArray arguments = QStringLiteral("sink_name=%1 slaves=%2 sink_properties='device.description=\"%3\"'")
                                     .arg(uid, members.join(u','), name)
                                     .toUtf8();
    uint32_t module = PA_INVALID_INDEX;
    const OSStatus status = call([&](pa_context *c, Call *held) {
        return pa_context_load_module(c, "module-combine-sink", arguments.constData(), indexCallback, held);
    }, &module);
    if (status != 0)
        return status;

    // The new sink reaches the mirror through the subscription; the module
    // is known as ours at once, so that it can be unloaded right away.
    QDeadlineTimer deadline(2000);
    QMutexLocker locker(&m_lock);
    m_modules.insert(module, QStringLiteral("module-combine-sink"));
    for (;;) {
        for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
            if (it->isSink && it->name == uid) {
                *device = it.key();
                return 0;
            }
        }
        if (!m_changed.wait(&m_lock, deadline))
            break;
    }
    return Audio::notRunning;
}

OSStatus PulseAudio::destroyAggregateDevice(AudioObjectID id)
{
    const auto d = device(id);
    if (!d || !d->isSink)
        return Audio::badObject;
    {
        // Only a combined sink's own module is ever unloaded.
        QMutexLocker locker(&m_lock);
        if (m_modules.value(d->ownerModule) != QLatin1String("module-combine-sink"))
            return Audio::unsupported;
    }
    const uint32_t module = d->ownerModule;
    const OSStatus status = call([&](pa_context *c, Call *held) {
        return pa_context_unload_module(c, module, successCallback, held);
    });
    if (status != 0)
        return status;
    QDeadlineTimer deadline(2000);
    QMutexLocker locker(&m_lock);
    while (m_devices.contains(id)) {
        if (!m_changed.wait(&m_lock, deadline))
            break;
    }
    return 0;
}
