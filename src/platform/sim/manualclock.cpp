/*
 * Fake timers add themselves to the clock's list when made and remove themselves when destroyed.
 * The clock clears each timer's back-pointer in its destructor, so a timer that outlives it does
 * not touch freed memory. advance() scans the list afresh after every firing, so it sees timers
 * that a handler starts, stops or deletes.
 */
#include "manualclock.h"

#include <algorithm>

class ManualTimer : public Timer
{
public:
    explicit ManualTimer(ManualClock *clock) : m_clock(clock) { clock->m_timers.append(this); }
    ~ManualTimer() override
    {
        if (m_clock)
            m_clock->m_timers.removeOne(this);
    }

    void start(std::chrono::milliseconds interval, bool repeating, std::chrono::milliseconds) override
    {
        // A negative interval counts as zero, so a timer never falls due before the clock's
        // present time.
        m_interval = std::max(interval, std::chrono::milliseconds(0));
        m_repeating = repeating;
        m_due = m_clock->m_now.addMSecs(m_interval.count());
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock *m_clock;
    std::chrono::milliseconds m_interval{0};
    bool m_repeating = false;
    bool m_active = false;
    QDateTime m_due;
};

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

ManualClock::~ManualClock()
{
    for (ManualTimer *t : std::as_const(m_timers))
        t->m_clock = nullptr;
}

std::unique_ptr<Timer> ManualClock::createTimer()
{
    return std::make_unique<ManualTimer>(this);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const QDateTime end = m_now.addMSecs(by.count());
    for (;;) {
        ManualTimer *next = nullptr;
        for (ManualTimer *t : std::as_const(m_timers)) {
            // When due times are equal, the strict comparison keeps the timer that comes earlier
            // in the list.
            if (t->m_active && t->m_due <= end && (!next || t->m_due < next->m_due))
                next = t;
        }
        if (!next)
            break;
        m_now = next->m_due;
        // A repeating timer is rescheduled from its own due time. With a 1000 ms period,
        // advance(2500 ms) fires it at 1000 and at 2000 and leaves it due at 3000. A zero period
        // fires once and then stops, so the loop cannot spin forever.
        if (next->m_repeating && next->m_interval.count() > 0)
            next->m_due = m_now.addMSecs(next->m_interval.count());
        else
            next->m_active = false;
        // The handler may delete the timer; nothing touches it afterwards.
        emit next->fired();
    }
    m_now = end;
}

int ManualClock::activeTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](ManualTimer *t) { return t->m_active; }));
}
