#include "ddcbackend.h"

#include "ddcqueue.h"

#include <algorithm>

bool DDCBackend::supports(uint32_t display, bool isBuiltin)
{
    return !isBuiltin && m_queue.service(display);
}

std::optional<double> DDCBackend::read(uint32_t display)
{
    Q_UNUSED(display)
    return std::nullopt;
}

void DDCBackend::write(uint32_t display, double value)
{
    m_queue.write(display, float(value));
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
            levels.insert(it.key(), reading && reading->max != 0
                                        ? std::optional(std::min(double(reading->current) / reading->max, 1.0))
                                        : std::nullopt);
        }
        done(levels);
    });
    return reads;
}
