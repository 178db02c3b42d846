// The connection: libpulse's thread, connecting and reconnecting, and the
// requests sent to the server with their answers.
#include "pulseaudio.h"
#include "pulseaudiointernal.h"
#include "platform/logging.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace PulseInternal;

namespace {

// What quitting waits for the answers of requests already sent.
constexpr int closeLimitMs = 2000;

} // namespace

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
    if (!started) {
        qCInfo(lcSound) << "no sound server:" << pa_strerror(pa_context_errno(m_context));
        scheduleReconnect();
    }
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
        qCInfo(lcSound) << "the sound server connection ended:" << pa_strerror(pa_context_errno(context));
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
    if (status != 0)
        qCInfo(lcSound) << "the sound server refused a request:" << pa_strerror(status);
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
