// The combined sink: module-combine-sink loaded as an aggregate device,
// followed until its sink shows, and unloaded again.
#include "pulseaudio.h"
#include "pulseaudiointernal.h"
#include "platform/logging.h"

#include <QRegularExpression>

using namespace PulseInternal;

namespace {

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

} // namespace

// A sink came or changed: it may be the combined sink a start waits for, or
// one of ours that came too late. libpulse's thread, or its lock held.
void PulseAudio::sinkStored(const Device &device, AudioObjectID id)
{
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
            qCInfo(lcSound) << "the combined sink" << late << "did not appear in time";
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

