/*
 * Runs every DDC/CI exchange on one pool thread, so a monitor that answers slowly holds only that
 * thread. Main-thread callers record work in the shared State under its lock: write keeps the
 * latest level per display and starts a drain task unless one is running, while read and verify
 * queue their own tasks. Tasks hold the State weakly and check stopping, so the destructor can
 * drop pending writes and wait for the task under way. Reads store each monitor's maximum, which
 * later writes and verify rely on.
 */
#include "ddcqueue.h"

#include "platform/displayservices.h"
#include "platform/logging.h"

#include <QMutex>
#include <QObject>
#include <cmath>
#include <cstdlib>

struct DDCQueue::State
{
    explicit State(const DisplayServices &api) : api(api) {}

    const DisplayServices &api;
    mutable QMutex lock;
    QHash<uint32_t, std::shared_ptr<AVService>> services;
    // The newest unsent level per display: a second write before the drain reaches it replaces the
    // first.
    QHash<uint32_t, float> pending;
    // The luminance maximum each monitor last reported; writes use its scale.
    QHash<uint32_t, uint16_t> maxima;
    // The value each display was last sent, on its own scale.
    QHash<uint32_t, uint16_t> written;
    // True from the moment a drain task is started until that task finds pending empty; it keeps
    // write from starting a second drain.
    bool writing = false;
    bool stopping = false; // the owner is going: queued reads are skipped
};

DDCQueue::DDCQueue(const DisplayServices &api) : m_api(api), m_state(std::make_shared<State>(api))
{
    m_pool.setObjectName(QStringLiteral("com.tavlo.ddc"));
    // One thread, so no two exchanges are ever on the bus at once.
    m_pool.setMaxThreadCount(1);
}

DDCQueue::~DDCQueue()
{
    {
        QMutexLocker locker(&m_state->lock);
        m_state->pending.clear();
        m_state->stopping = true;
    }
    // Only the task already running takes time: queued drains find pending empty, and queued reads
    // and verifies see stopping and return.
    m_pool.waitForDone();
}

std::shared_ptr<AVService> DDCQueue::service(uint32_t id)
{
    QMutexLocker locker(&m_state->lock);
    if (const auto it = m_state->services.constFind(id); it != m_state->services.constEnd())
        return *it;
    // A link that could not be made is not cached, so the next call tries again.
    if (!m_api.serviceForDisplay || !m_api.avCreate)
        return nullptr;
    const uint32_t handle = m_api.serviceForDisplay(id);
    if (handle == 0)
        return nullptr;
    std::shared_ptr<AVService> created = m_api.avCreate(handle);
    if (created)
        m_state->services.insert(id, created);
    return created;
}

LinkProblem DDCQueue::problem(uint32_t id, QString *device)
{
    if (!m_api.serviceForDisplay || !m_api.linkProblem || hasService(id))
        return LinkProblem::Unknown;
    const uint32_t handle = m_api.serviceForDisplay(id);
    return handle == 0 ? LinkProblem::Unknown : m_api.linkProblem(handle, device);
}

bool DDCQueue::hasService(uint32_t id) const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->services.value(id) != nullptr;
}

void DDCQueue::write(uint32_t id, float level)
{
    {
        QMutexLocker locker(&m_state->lock);
        m_state->pending.insert(id, level);
        // The running drain will pick this level up, since it checks pending and clears writing
        // under the same lock.
        if (m_state->writing)
            return;
        m_state->writing = true;
    }
    std::weak_ptr<State> weak = m_state;
    m_pool.start([weak] { drain(weak); });
}

void DDCQueue::drain(const std::weak_ptr<State> &weak)
{
    const std::shared_ptr<State> state = weak.lock();
    if (!state)
        return;
    for (;;) {
        uint32_t id;
        float level;
        std::shared_ptr<AVService> svc;
        uint16_t max;
        {
            QMutexLocker locker(&state->lock);
            if (state->pending.isEmpty()) {
                state->writing = false;
                return;
            }
            const auto it = state->pending.begin();
            id = it.key();
            level = it.value();
            state->pending.erase(it);
            svc = state->services.value(id);
            max = state->maxima.value(id, 100);
        }
        if (!svc)
            continue;
        // On the monitor's own scale, as its reads are: 0 to 100 until a read
        // says otherwise (a monitor's first read is queued before any write
        // to it). Rounded half away from zero.
        const auto value = uint16_t(std::lround(double(level) * max));
        {
            // Example: level 0.5 with a reported maximum of 80 is written as 40. It is recorded
            // before the write, so verify compares against what was sent.
            QMutexLocker locker(&state->lock);
            state->written.insert(id, value);
        }
        if (!DDC::write(state->api, *svc, DDC::luminance, value))
            qCInfo(lcDDC) << "display" << id << "did not take the luminance" << value;
    }
}

void DDCQueue::verify(uint32_t id)
{
    std::weak_ptr<State> weak = m_state;
    m_pool.start([weak, id] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        // What was sent, unless a newer level is on its way.
        const auto sent = [&state, id]() -> std::optional<uint16_t> {
            QMutexLocker locker(&state->lock);
            // No check while stopping, while a newer level waits to be sent, or for a monitor
            // never read, whose written value rests on the assumed scale of 100.
            if (state->stopping || state->pending.contains(id) || !state->maxima.contains(id))
                return std::nullopt;
            const auto it = state->written.constFind(id);
            return it == state->written.constEnd() ? std::nullopt : std::optional(*it);
        };
        const std::optional<uint16_t> value = sent();
        std::shared_ptr<AVService> svc;
        {
            QMutexLocker locker(&state->lock);
            svc = state->services.value(id);
        }
        if (!value || !svc)
            return;
        const std::optional<DDC::Reading> reading = DDC::read(state->api, *svc, DDC::luminance);
        // A monitor may keep its own steps: one off is what was asked.
        if (!reading || std::abs(int(reading->current) - int(*value)) <= 1 || sent() != value)
            return;
        qCInfo(lcDDC) << "display" << id << "shows the luminance" << reading->current << "instead of" << *value
                      << "; sending it again";
        if (!DDC::write(state->api, *svc, DDC::luminance, *value))
            qCInfo(lcDDC) << "display" << id << "did not take the luminance" << *value;
    });
}

void DDCQueue::read(const QList<uint32_t> &ids, QObject *receiver, std::function<void(const Readings &)> done)
{
    QList<QPair<uint32_t, std::shared_ptr<AVService>>> reads;
    {
        QMutexLocker locker(&m_state->lock);
        for (uint32_t id : ids) {
            if (const auto svc = m_state->services.value(id))
                reads.append({id, svc});
        }
    }
    std::weak_ptr<State> weak = m_state;
    // The owner waits for this queue before it goes, so the answer always
    // has somewhere to go; Qt drops it if the receiver is on its way out.
    m_pool.start([weak, reads, receiver, done = std::move(done)] {
        Readings results;
        if (const std::shared_ptr<State> state = weak.lock()) {
            for (const auto &[id, svc] : reads) {
                {
                    QMutexLocker locker(&state->lock);
                    // Checked before each monitor, so the destructor waits at most for the read in
                    // progress; returning here also means done never runs.
                    if (state->stopping)
                        return;
                }
                const std::optional<DDC::Reading> reading = DDC::read(state->api, *svc, DDC::luminance);
                if (!reading)
                    qCInfo(lcDDC) << "display" << id << "gave no luminance over DDC/CI";
                // A max of 0 gives no scale, so the previous one is kept.
                if (reading && reading->max != 0) {
                    QMutexLocker locker(&state->lock);
                    state->maxima.insert(id, reading->max);
                }
                results.insert(id, reading);
            }
        }
        // If the State was already gone, done still runs, with empty readings.
        QMetaObject::invokeMethod(receiver, [done, results] { done(results); }, Qt::QueuedConnection);
    });
}

int DDCQueue::pendingWrites() const
{
    QMutexLocker locker(&m_state->lock);
    return int(m_state->pending.size());
}

void DDCQueue::waitForDone()
{
    m_pool.waitForDone();
}
