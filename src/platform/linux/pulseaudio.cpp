#include "pulseaudio.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <cstring>

namespace {

// What quitting waits for the answers of requests already sent.
constexpr int closeLimitMs = 2000;

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QString propertyOf(pa_proplist *properties, const char *key)
{
    return properties ? text(pa_proplist_gets(properties, key)) : QString();
}

pa_volume_t volumeOf(float value)
{
    return pa_volume_t(std::lround(double(std::clamp(value, 0.0f, 1.0f)) * double(PA_VOLUME_NORM)));
}

// Sink and module names reach the server inside module arguments, so only
// the characters device names are made of are let through.
bool safeName(const QString &name)
{
    static const QRegularExpression allowed(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.:@+-]{1,200}")));
    return allowed.match(name).hasMatch();
}

bool safeDescription(const QString &description)
{
    static const QRegularExpression allowed(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9 _.:@+-]{1,100}")));
    return allowed.match(description).hasMatch();
}

OSStatus errorOf(pa_context *context)
{
    const int e = pa_context_errno(context);
    return e ? e : PA_ERR_UNKNOWN;
}

uint32_t channelsOf(const PulseAudio::Device &d)
{
    return pa_cvolume_valid(&d.volume) ? d.volume.channels : 0;
}

quint64 keyOf(bool isSink, uint32_t index)
{
    return quint64(isSink) << 32 | index;
}

const QString combineSink = QStringLiteral("module-combine-sink");

} // namespace

struct PulseAudio::Request
{
    PulseAudio *self;
    quint64 serial;
    Answer answer;
};

struct PulseAudio::Creation
{
    Created done;
    pa_time_event *limit = nullptr;
    // PipeWire shows the sink before its members are connected and answers
    // the load only then: the sink is ready once both have come.
    bool loaded = false;
};

float PulseAudio::scalarOf(pa_volume_t volume)
{
    if (volume >= PA_VOLUME_NORM)
        return 1.0f;
    const double exact = double(volume) / double(PA_VOLUME_NORM);
    // A whole percent set by a mixer lands within one step of the server's
    // scale (37% is 24248, 0.36999): it reads as that percent, not one less.
    const double percent = std::round(exact * 100.0);
    if (std::abs(double(volume) - percent * double(PA_VOLUME_NORM) / 100.0) < 1.0) {
        float level = float(percent / 100.0);
        while (double(level) * 100.0 < percent)
            level = std::nextafter(level, 2.0f);
        return level;
    }
    return float(exact);
}

uint32_t PulseAudio::transportFor(const QString &driver, const QString &name, pa_proplist *properties)
{
    const QString bus = propertyOf(properties, PA_PROP_DEVICE_BUS);
    const QString formFactor = propertyOf(properties, PA_PROP_DEVICE_FORM_FACTOR);
    const QString description = propertyOf(properties, PA_PROP_DEVICE_DESCRIPTION);
    // PulseAudio's combined sinks by their driver; PipeWire's (its pulse
    // server's module and its own combine-stream) by their node group.
    if (driver.contains(QLatin1String("combine"))
        || propertyOf(properties, "node.group").startsWith(QLatin1String("combine-")))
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

// PipeWire answers a combined sink's load only once every member is
// connected, and gives up itself after 2 s: the limit lies well beyond.
PulseAudio::PulseAudio(const QString &server, int createLimitMs) : m_server(server), m_createLimitMs(createLimitMs)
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
    // Quitting: requests already sent (a sync's stop among them) get their
    // answers, so no combined sink of ours outlives the program; a server
    // that doesn't answer costs this much at most.
    pa_threaded_mainloop_lock(m_loop);
    m_closing = true;
    pa_threaded_mainloop_unlock(m_loop);
    QDeadlineTimer deadline(closeLimitMs);
    for (;;) {
        pa_threaded_mainloop_lock(m_loop);
        const bool waiting = !m_requests.empty() || !m_creations.isEmpty();
        pa_threaded_mainloop_unlock(m_loop);
        if (!waiting || deadline.hasExpired())
            break;
        QThread::msleep(5);
    }

    pa_threaded_mainloop_lock(m_loop);
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    if (m_reconnect)
        api->time_free(m_reconnect);
    m_reconnect = nullptr;
    for (const auto &creation : std::as_const(m_creations)) {
        if (creation->limit)
            api->time_free(creation->limit);
    }
    m_creations.clear();
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_requests.clear();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseAudio::post(std::function<void()> f)
{
    if (m_closing)
        return;
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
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
        self->m_ids.clear();
        self->m_modules.clear();
        self->m_defaultSink.clear();
        self->m_defaultSource.clear();
        self->m_synced = false;
        self->m_connecting = false;
        ++self->m_failures;
        self->m_changed.wakeAll();
        locker.unlock();
        // libpulse drops the replies of a dead connection: answer them here.
        self->failEverything();
        self->post([self] { emit self->devicesReset(); });
        self->scheduleReconnect();
        break;
    }
    default:
        break;
    }
}

void PulseAudio::failEverything()
{
    std::map<quint64, std::unique_ptr<Request>> requests;
    requests.swap(m_requests);
    for (auto &[serial, request] : requests) {
        request->answer(PA_ERR_CONNECTIONTERMINATED, PA_INVALID_INDEX);
        QMutexLocker locker(&m_lock);
        --m_inFlight;
    }
    // A sink being made may still appear on a server that lives on.
    for (const QString &uid : m_creations.keys()) {
        m_abandoned.insert(uid);
        finishCreation(uid, PA_ERR_CONNECTIONTERMINATED, 0);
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
        locker.unlock();
        post([this] { emit devicesReset(); });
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
    self->m_modules.insert(info->index, text(info->name));
}

void PulseAudio::storeDevice(const Device &device)
{
    AudioObjectID id = 0;
    {
        QMutexLocker locker(&m_lock);
        const quint64 key = keyOf(device.isSink, device.index);
        const auto known = m_ids.constFind(key);
        // A server index that now holds another device gets a new ID.
        if (known != m_ids.constEnd() && m_devices.value(*known).name == device.name) {
            id = *known;
        } else {
            if (known != m_ids.constEnd())
                m_devices.remove(*known);
            id = m_nextID++;
            m_ids.insert(key, id);
        }
        m_devices.insert(id, device);
        m_changed.wakeAll();
    }
    if (!device.isSink)
        return;
    if (const auto creation = m_creations.value(device.name); creation && creation->loaded) {
        if (!m_closing) {
            finishCreation(device.name, 0, id);
        } else {
            // Nobody is left to stop it.
            finishCreation(device.name, PA_ERR_CONNECTIONTERMINATED, 0);
            unloadModule(device.ownerModule);
        }
    }
    // A combined sink of ours that came after its start was given up.
    if (m_abandoned.remove(device.name) && device.ownerModule != PA_INVALID_INDEX)
        unloadModule(device.ownerModule);
}

void PulseAudio::injectDevice(const Device &device)
{
    pa_threaded_mainloop_lock(m_loop);
    storeDevice(device);
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseAudio::removeDevice(bool isSink, uint32_t index)
{
    QMutexLocker locker(&m_lock);
    const auto id = m_ids.take(keyOf(isSink, index));
    if (id)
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

int PulseAudio::requestsInFlight() const
{
    QMutexLocker locker(&m_lock);
    return m_inFlight;
}

void PulseAudio::send(const std::function<pa_operation *(pa_context *, void *)> &start, Answer answer)
{
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        answer(PA_ERR_CONNECTIONTERMINATED, PA_INVALID_INDEX);
        return;
    }
    // The request is ours, not libpulse's: freed with its answer, or with
    // the connection when the server dies first.
    auto request = std::make_unique<Request>(Request{this, m_nextRequest++, std::move(answer)});
    pa_operation *op = start(m_context, request.get());
    if (!op) {
        request->answer(errorOf(m_context), PA_INVALID_INDEX);
        return;
    }
    pa_operation_unref(op);
    {
        QMutexLocker locker(&m_lock);
        ++m_inFlight;
    }
    const quint64 serial = request->serial;
    m_requests.emplace(serial, std::move(request));
}

void PulseAudio::finishRequest(quint64 serial, OSStatus status, uint32_t index)
{
    const auto it = m_requests.find(serial);
    if (it == m_requests.end())
        return;
    std::unique_ptr<Request> request = std::move(it->second);
    m_requests.erase(it);
    request->answer(status, index);
    // Counted out only now that its answer is on its way to the owner.
    QMutexLocker locker(&m_lock);
    --m_inFlight;
}

void PulseAudio::onSuccess(pa_context *context, int success, void *userdata)
{
    auto *request = static_cast<Request *>(userdata);
    request->self->finishRequest(request->serial, success ? 0 : errorOf(context), PA_INVALID_INDEX);
}

void PulseAudio::onIndex(pa_context *context, uint32_t index, void *userdata)
{
    auto *request = static_cast<Request *>(userdata);
    request->self->finishRequest(request->serial, index == PA_INVALID_INDEX ? errorOf(context) : 0, index);
}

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
            const QList<AudioObjectID> ids = m_devices.keys(); // in the order they appeared
            const auto length = uint32_t(std::min<qsizetype>(ids.size() * 4, *size / 4 * 4));
            if (length > 0)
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
        const uint32_t channels = channelsOf(*d);
        uint32_t bytes[3] = {has ? 1u : 0u, channels, channels * 4u * 512u};
        return put(bytes, has ? 12 : 4);
    }
    case Audio::transportType:
        return put(&d->transport, 4);
    case Audio::volumeScalar: {
        const bool right = d->isSink ? address.scope == Audio::scopeOutput
                                     : address.scope == Audio::scopeInput && address.element == 0;
        if (!right || channelsOf(*d) == 0 || address.element > channelsOf(*d))
            return Audio::unknownProperty;
        const float v = address.element == 0 ? scalarOf(pa_cvolume_max(&d->volume))
                                              : scalarOf(d->volume.values[address.element - 1]);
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
    // A device without a valid volume (no channels) has none to read or set.
    if (address.selector == Audio::volumeScalar)
        return channelsOf(*d) > 0
               && (d->isSink ? address.scope == Audio::scopeOutput && address.element <= channelsOf(*d)
                             : address.scope == Audio::scopeInput && address.element == 0);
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

void PulseAudio::resync(const Device &d)
{
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    pa_operation *op = d.isSink ? pa_context_get_sink_info_by_index(m_context, d.index, &PulseAudio::onSink, this)
                                : pa_context_get_source_info_by_index(m_context, d.index, &PulseAudio::onSource, this);
    if (op)
        pa_operation_unref(op);
}

void PulseAudio::setPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size,
                                 const void *data, Done done)
{
    auto reply = [this, done](OSStatus status) { post([done, status] { done(status); }); };
    if (size != 4)
        return reply(Audio::badSize);
    uint32_t u = 0;
    float f = 0;
    memcpy(&u, data, 4);
    memcpy(&f, data, 4);

    if (object == Audio::systemObject) {
        const bool output = address.selector == Audio::defaultOutputDevice;
        if (!output && address.selector != Audio::defaultInputDevice)
            return reply(Audio::unknownProperty);
        const auto d = device(u);
        if (!d || d->isSink != output)
            return reply(Audio::badObject);
        const QByteArray name = d->name.toUtf8();
        pa_threaded_mainloop_lock(m_loop);
        QString before;
        {
            // Reads see the new default at once; a refusal reads the server's again.
            QMutexLocker locker(&m_lock);
            QString &current = output ? m_defaultSink : m_defaultSource;
            before = current;
            current = d->name;
        }
        send(
            [&](pa_context *c, void *request) {
                return output ? pa_context_set_default_sink(c, name.constData(), onSuccess, request)
                              : pa_context_set_default_source(c, name.constData(), onSuccess, request);
            },
            [this, reply](OSStatus status, uint32_t) {
                if (status != 0 && m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
                    pa_operation_unref(pa_context_get_server_info(m_context, &PulseAudio::onServer, this));
                reply(status);
            });
        pa_threaded_mainloop_unlock(m_loop);
        return;
    }

    const auto d = device(object);
    if (!d)
        return reply(Audio::badObject);
    if (!hasProperty(object, address))
        return reply(Audio::unknownProperty);

    pa_cvolume volume = d->volume;
    if (address.selector == Audio::volumeScalar) {
        // libpulse aborts on a volume of no channels; hasProperty keeps such
        // devices out, and this makes sure.
        if (!pa_cvolume_valid(&volume) || address.element > volume.channels)
            return reply(Audio::unsupported);
        const pa_volume_t target = volumeOf(std::isnan(f) ? 1.0f : f);
        if (address.element == 0) {
            if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED)
                pa_cvolume_set(&volume, volume.channels, target);
            else
                pa_cvolume_scale(&volume, target);
        } else {
            volume.values[address.element - 1] = target;
        }
    }

    pa_threaded_mainloop_lock(m_loop);
    {
        // Reads see the new level at once; a refusal reads the device again.
        QMutexLocker locker(&m_lock);
        if (auto it = m_devices.find(object); it != m_devices.end()) {
            if (address.selector == Audio::mute)
                it->mute = u != 0;
            else
                it->volume = volume;
        }
    }
    const Device current = *d;
    send(
        [&](pa_context *c, void *request) -> pa_operation * {
            if (address.selector == Audio::mute)
                return pa_context_set_source_mute_by_index(c, current.index, u != 0, onSuccess, request);
            return current.isSink ? pa_context_set_sink_volume_by_index(c, current.index, &volume, onSuccess, request)
                                  : pa_context_set_source_volume_by_index(c, current.index, &volume, onSuccess, request);
        },
        [this, reply, current](OSStatus status, uint32_t) {
            if (status != 0)
                resync(current);
            reply(status);
        });
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseAudio::finishCreation(const QString &uid, OSStatus status, AudioObjectID device)
{
    const std::shared_ptr<Creation> creation = m_creations.take(uid);
    if (!creation)
        return;
    if (creation->limit)
        pa_threaded_mainloop_get_api(m_loop)->time_free(creation->limit);
    Created done = creation->done;
    post([done, status, device] { done(status, device); });
}

void PulseAudio::unloadModule(uint32_t module)
{
    send([&](pa_context *c, void *request) { return pa_context_unload_module(c, module, onSuccess, request); },
         [](OSStatus, uint32_t) {});
}

void PulseAudio::createAggregateDevice(const QVariantMap &description, Created done)
{
    auto reply = [this, done](OSStatus status) { post([done, status] { done(status, 0); }); };
    const QString uid = description.value(Audio::aggregateUID).toString();
    const QString name = description.value(Audio::aggregateName).toString();
    QStringList members;
    for (const QVariant &sub : description.value(Audio::aggregateSubDevices).toList())
        members.append(sub.toMap().value(Audio::subDeviceUID).toString());
    if (!safeName(uid) || !safeDescription(name) || members.isEmpty())
        return reply(PA_ERR_INVALID);
    for (const QString &member : std::as_const(members)) {
        if (!safeName(member))
            return reply(PA_ERR_INVALID);
    }
    // module-combine-sink plays every channel on every member (stacked) and
    // resamples each member to the first (the clock), with drift
    // compensation always on.
    const QByteArray arguments = QStringLiteral("sink_name=%1 slaves=%2 sink_properties='device.description=\"%3\"'")
                                     .arg(uid, members.join(u','), name)
                                     .toUtf8();

    pa_threaded_mainloop_lock(m_loop);
    if (m_creations.contains(uid)) {
        pa_threaded_mainloop_unlock(m_loop);
        return reply(PA_ERR_EXIST);
    }
    auto creation = std::make_shared<Creation>();
    creation->done = std::move(done);
    m_creations.insert(uid, creation);
    // A load the server answers later than this counts as failed; its sink is
    // unloaded as soon as it shows, so a failed start leaves nothing behind.
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(m_createLimitMs) * PA_USEC_PER_MSEC);
    struct Limit
    {
        PulseAudio *self;
        QString uid;
    };
    creation->limit = api->time_new(
        api, &when,
        [](pa_mainloop_api *a, pa_time_event *e, const timeval *, void *userdata) {
            auto *limit = static_cast<Limit *>(userdata);
            PulseAudio *self = limit->self;
            const QString late = limit->uid;
            if (auto it = self->m_creations.find(late); it != self->m_creations.end())
                (*it)->limit = nullptr;
            a->time_free(e);
            self->m_abandoned.insert(late);
            self->finishCreation(late, PA_ERR_TIMEOUT, 0);
        },
        new Limit{this, uid});
    api->time_set_destroy(creation->limit, [](pa_mainloop_api *, pa_time_event *, void *userdata) {
        delete static_cast<Limit *>(userdata);
    });

    send(
        [&](pa_context *c, void *request) {
            return pa_context_load_module(c, "module-combine-sink", arguments.constData(), onIndex, request);
        },
        [this, uid](OSStatus status, uint32_t module) {
            if (status != 0) {
                m_abandoned.remove(uid);
                finishCreation(uid, status, 0);
                return;
            }
            {
                // Known as ours at once, so that it can be unloaded right away.
                QMutexLocker locker(&m_lock);
                m_modules.insert(module, combineSink);
            }
            if (!m_creations.contains(uid) || m_closing) {
                // Given up on meanwhile, or nobody is left to stop it.
                m_abandoned.remove(uid);
                finishCreation(uid, PA_ERR_CONNECTIONTERMINATED, 0);
                unloadModule(module);
                return;
            }
            m_creations.value(uid)->loaded = true;
            // The sink reaches the mirror through the subscription, maybe already.
            QMutexLocker locker(&m_lock);
            for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
                if (it->isSink && it->name == uid) {
                    const AudioObjectID id = it.key();
                    locker.unlock();
                    finishCreation(uid, 0, id);
                    return;
                }
            }
        });
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseAudio::destroyAggregateDevice(AudioObjectID id, Done done)
{
    auto reply = [this, done](OSStatus status) { post([done, status] { done(status); }); };
    const auto d = device(id);
    if (!d || !d->isSink)
        return reply(Audio::badObject);
    {
        // Only a combined sink's own module is ever unloaded.
        QMutexLocker locker(&m_lock);
        if (m_modules.value(d->ownerModule) != combineSink)
            return reply(Audio::unsupported);
    }
    const uint32_t module = d->ownerModule;
    pa_threaded_mainloop_lock(m_loop);
    send([&](pa_context *c, void *request) { return pa_context_unload_module(c, module, onSuccess, request); },
         [reply](OSStatus status, uint32_t) { reply(status); });
    pa_threaded_mainloop_unlock(m_loop);
}
