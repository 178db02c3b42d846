#pragma once

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <memory>

// A one-shot or repeating timer. The leeway tells the backend how late a
// firing may come, so that it can batch wake-ups.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval, bool repeating,
                       std::chrono::milliseconds leeway = std::chrono::milliseconds(0)) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void fired();
};

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;
};
