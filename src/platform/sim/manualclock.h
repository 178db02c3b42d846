#pragma once

#include "platform/clock.h"

#include <QList>
#include <QPointer>

// A clock that moves only when told to: advance() fires every timer that
// falls due, in order of due time, so hours pass in no time.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<Timer> createTimer() override;

    void advance(std::chrono::milliseconds by);
    int activeTimers() const;

private:
    friend class ManualTimer;
    QDateTime m_now;
    QList<class ManualTimer *> m_timers;
};
