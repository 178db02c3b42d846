#pragma once

#include "clock.h"

// Wall clock and Qt event-loop timers: the real clock on every backend but
// the tests'.
class QtClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Timer> createTimer() override;
};
