#pragma once

#include "displaybackend.h"

#include <QDateTime>
#include <map>
#include <memory>

class Clock;
class DDCQueue;
class Timer;

// A monitor's own brightness over DDC/CI, through the DDC queue: slow, and
// never for a built-in panel. A dragged slider reaches a monitor at most ten
// times a second, always ending with its last level, and a second after the
// last level the queue reads it back.
class DDCBackend : public DisplayBackend
{
public:
    DDCBackend(DDCQueue &queue, Clock &clock);
    ~DDCBackend() override;

    BrightnessBackend::Backend kind() const override { return BrightnessBackend::DDC; }
    QString badge() const override { return QStringLiteral("DDC"); }
    bool supports(uint32_t display, bool isBuiltin) override;
    std::optional<double> read(uint32_t display) override;
    void write(uint32_t display, double value) override;
    bool slow() const override { return true; }
    QList<uint32_t> readLater(const QList<uint32_t> &displays, QObject *receiver,
                              std::function<void(const Levels &)> done) override;

    // Levels held back until their display's next turn.
    int heldBack() const;
    // Hands the held-back levels to the queue now; for tests and benchmarks.
    void sendHeldBack();

private:
    struct Pace
    {
        QDateTime lastSent;
        std::optional<float> held;
        std::unique_ptr<Timer> turn;  // the next send
        std::unique_ptr<Timer> check; // the read-back
    };

    Pace &pace(uint32_t display);
    void send(uint32_t display, float level);

    DDCQueue &m_queue;
    Clock &m_clock;
    std::map<uint32_t, Pace> m_paces;
};
