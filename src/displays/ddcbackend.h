#pragma once

#include "displaybackend.h"

class DDCQueue;

// A monitor's own brightness over DDC/CI, through the DDC queue: slow, and
// never for a built-in panel.
class DDCBackend : public DisplayBackend
{
public:
    explicit DDCBackend(DDCQueue &queue) : m_queue(queue) {}

    BrightnessBackend::Backend kind() const override { return BrightnessBackend::DDC; }
    QString badge() const override { return QStringLiteral("DDC"); }
    bool supports(uint32_t display, bool isBuiltin) override;
    std::optional<double> read(uint32_t display) override;
    void write(uint32_t display, double value) override;
    bool slow() const override { return true; }
    QList<uint32_t> readLater(const QList<uint32_t> &displays, QObject *receiver,
                              std::function<void(const Levels &)> done) override;

private:
    DDCQueue &m_queue;
};
