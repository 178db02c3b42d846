#include "qtclock.h"

#include <QTimer>

namespace {

class QtTimer : public Timer
{
public:
    QtTimer()
    {
        connect(&m_timer, &QTimer::timeout, this, &Timer::fired);
    }

    void start(std::chrono::milliseconds interval, bool repeating, std::chrono::milliseconds leeway) override
    {
        // A leeway of a second or more lets Qt align the wake-up to whole
        // seconds; a smaller one still allows 5 % slack.
        m_timer.setTimerType(leeway >= std::chrono::seconds(1) ? Qt::VeryCoarseTimer
                             : leeway.count() > 0            ? Qt::CoarseTimer
                                                             : Qt::PreciseTimer);
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<Timer> QtClock::createTimer()
{
    return std::make_unique<QtTimer>();
}
