#pragma once

#include "displaybackend.h"

class ScreenService;

// The screen's transfer ramp: dims any display, the picture rather than its
// light, so it comes last.
class SoftwareBackend : public DisplayBackend
{
public:
    explicit SoftwareBackend(ScreenService &screens) : m_screens(screens) {}

    BrightnessBackend::Backend kind() const override { return BrightnessBackend::Software; }
    QString badge() const override { return QStringLiteral("Software"); }
    bool supports(uint32_t display, bool isBuiltin) override;
    std::optional<double> read(uint32_t display) override;
    void write(uint32_t display, double value) override;

private:
    ScreenService &m_screens;
};
