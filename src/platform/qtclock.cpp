/*
 * Builds the timers that QtClock hands out. A short or repeating timer runs on a QTimer whose
 * precision follows the leeway. A one-shot timer of at least m_suspendAwareFrom is armed on a
 * CLOCK_BOOTTIME timerfd that a QSocketNotifier watches. Both paths end in the same fired()
 * signal, and stop() disarms both, so a caller never needs to know which one was used.
 */
#include "qtclock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

class QtTimer : public Timer
{
public:
    explicit QtTimer(std::chrono::milliseconds suspendAwareFrom) : m_suspendAwareFrom(suspendAwareFrom)
    {
        connect(&m_timer, &QTimer::timeout, this, &Timer::fired);
    }
    ~QtTimer() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void start(std::chrono::milliseconds interval, bool repeating, std::chrono::milliseconds leeway) override
    {
        stop();
        // When the timerfd cannot be made or armed, the timer falls back to a QTimer rather than
        // failing.
        if (!repeating && interval >= m_suspendAwareFrom && startBootTime(interval))
            return;
        // A leeway of a second or more lets Qt align the wake-up to whole
        // seconds; a smaller one still allows 5 % slack.
        m_timer.setTimerType(leeway >= std::chrono::seconds(1) ? Qt::VeryCoarseTimer
                             : leeway.count() > 0            ? Qt::CoarseTimer
                                                             : Qt::PreciseTimer);
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }
    void stop() override
    {
        m_timer.stop();
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_fd >= 0) {
            const itimerspec off{};
            ::timerfd_settime(m_fd, 0, &off, nullptr);
        }
        m_bootTimeArmed = false;
    }
    bool isActive() const override { return m_timer.isActive() || m_bootTimeArmed; }

private:
    bool startBootTime(std::chrono::milliseconds interval)
    {
        // The descriptor and its notifier are made on first use and kept for every later boot-time
        // start.
        if (m_fd < 0) {
            m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
            if (m_fd < 0)
                return false;
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] {
                uint64_t expirations = 0;
                // Reading the expiration count empties the descriptor, so the notifier does not
                // wake again. An expiry that arrives after stop() is read and dropped.
                if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations || !m_bootTimeArmed)
                    return;
                stop();
                emit fired();
            });
        }
        itimerspec at{};
        // For 90500 ms this gives 90 s and 500000000 ns. No interval is set, so the timer fires
        // once.
        at.it_value.tv_sec = time_t(interval.count() / 1000);
        at.it_value.tv_nsec = long(interval.count() % 1000) * 1'000'000;
        if (::timerfd_settime(m_fd, 0, &at, nullptr) != 0)
            return false;
        m_notifier->setEnabled(true);
        m_bootTimeArmed = true;
        return true;
    }

    QTimer m_timer;
    std::chrono::milliseconds m_suspendAwareFrom;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_bootTimeArmed = false;
};

} // namespace

std::unique_ptr<Timer> QtClock::createTimer()
{
    return std::make_unique<QtTimer>(m_suspendAwareFrom);
}
