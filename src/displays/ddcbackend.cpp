/*
 * Paces each monitor's levels. write sends at once when the display's last send is a gap or more
 * ago; otherwise it holds only the newest level until the display's turn timer fires. Every send
 * restarts a check timer, so the queue verifies the monitor a second after the levels stop. Levels
 * are read only through readLater, which passes the queue's readings back as fractions of each
 * monitor's maximum.
 */
#include "ddcbackend.h"

#include "ddcqueue.h"
#include "platform/clock.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {
// A monitor takes tens of milliseconds per level; more than ten a second
// only queue up in it.
constexpr auto gap = 100ms;
// Once the levels stop, the monitor is asked what it shows.
constexpr auto checkDelay = 1000ms;
} // namespace

DDCBackend::DDCBackend(DDCQueue &queue, Clock &clock) : m_queue(queue), m_clock(clock) {}

DDCBackend::~DDCBackend() = default;

bool DDCBackend::supports(uint32_t display, bool isBuiltin)
{
    return !isBuiltin && m_queue.service(display);
}

// Always nothing: a monitor is read only through readLater, off the GUI thread.
std::optional<double> DDCBackend::read(uint32_t display)
{
    Q_UNUSED(display)
    return std::nullopt;
}

DDCBackend::Pace &DDCBackend::pace(uint32_t display)
{
    Pace &p = m_paces[display];
    if (!p.turn) {
        p.turn = m_clock.createTimer();
        QObject::connect(p.turn.get(), &Timer::fired, [this, display] {
            Pace &held = m_paces[display];
            if (const std::optional<float> level = std::exchange(held.held, std::nullopt))
                send(display, *level);
        });
        p.check = m_clock.createTimer();
        QObject::connect(p.check.get(), &Timer::fired, [this, display] { m_queue.verify(display); });
    }
    return p;
}

void DDCBackend::write(uint32_t display, double value)
{
    Pace &p = pace(display);
    const auto level = float(value);
    if (!p.turn->isActive()) {
        // Never sent, or the clock was set back: now.
        const qint64 since = p.lastSent.isValid() ? p.lastSent.msecsTo(m_clock.now()) : -1;
        // Example: last sent 30 ms ago, the turn timer waits the remaining 70 ms; at 100 ms or
        // more, or with since at -1, the level goes out now.
        if (since < 0 || since >= gap.count()) {
            send(display, level);
            return;
        }
        p.turn->start(std::chrono::milliseconds(gap.count() - since), false);
    }
    // While the turn is pending, each later level replaces the held one, so only the last level of
    // a drag is sent.
    p.held = level;
}

void DDCBackend::send(uint32_t display, float level)
{
    Pace &p = pace(display);
    p.lastSent = m_clock.now();
    m_queue.write(display, level);
    p.check->start(checkDelay, false, 200ms);
}

int DDCBackend::heldBack() const
{
    return int(std::count_if(m_paces.cbegin(), m_paces.cend(), [](const auto &p) { return p.second.held.has_value(); }));
}

void DDCBackend::sendHeldBack()
{
    for (auto &[display, p] : m_paces) {
        if (const std::optional<float> level = std::exchange(p.held, std::nullopt)) {
            p.turn->stop();
            send(display, *level);
        }
    }
}

QList<uint32_t> DDCBackend::readLater(const QList<uint32_t> &displays, QObject *receiver,
                                      std::function<void(const Levels &)> done)
{
    QList<uint32_t> reads;
    for (uint32_t id : displays)
        if (m_queue.hasService(id))
            reads.append(id);
    if (reads.isEmpty())
        return reads;
    m_queue.read(reads, receiver, [done = std::move(done)](const DDCQueue::Readings &readings) {
        Levels levels;
        for (auto it = readings.constBegin(); it != readings.constEnd(); ++it) {
            const std::optional<DDC::Reading> &reading = *it;
            // Example: current 40 of max 80 gives 0.5. A max of 0, or no reading, gives nothing,
            // and a current above max is capped at 1.
            levels.insert(it.key(), reading && reading->max != 0
                                        ? std::optional(std::min(double(reading->current) / reading->max, 1.0))
                                        : std::nullopt);
        }
        done(levels);
    });
    return reads;
}
