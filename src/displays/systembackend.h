#pragma once

#include "displaybackend.h"

struct DisplayServices;

// The system's own brightness control (a backlight).
class SystemBackend : public DisplayBackend
{
public:
    explicit SystemBackend(const DisplayServices &api) : m_api(api) {}

    BrightnessBackend::Backend kind() const override { return BrightnessBackend::System; }
    QString badge() const override { return QStringLiteral("System"); }
    bool supports(uint32_t display, bool isBuiltin) override;
    std::optional<double> read(uint32_t display) override;
    double fallback() const override;
    void write(uint32_t display, double value) override;

private:
    const DisplayServices &m_api;
    // The last level each display was set to: the value chosen and what went
    // to the hardware.
    struct Written
    {
        double value;
        float level;
    };
    QHash<uint32_t, Written> m_written;
};
