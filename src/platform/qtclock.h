#pragma once

#include "clock.h"

// Wall clock and Qt event-loop timers: the real clock on every backend but
// the tests'. Qt's timers stand still while the computer sleeps, so long
// one-shot timers (a keep-awake period, the keyboard's auto-unlock) count on
// the kernel's boot-time clock instead, which goes on through a suspend.
class QtClock : public Clock
{
public:
    explicit QtClock(std::chrono::milliseconds suspendAwareFrom = std::chrono::seconds(60))
        : m_suspendAwareFrom(suspendAwareFrom)
    {
    }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Timer> createTimer() override;

private:
    std::chrono::milliseconds m_suspendAwareFrom;
};
