#pragma once

#include "displaybackend.h"

class ScreenService;

// The screen's transfer ramp: dims any display, the picture rather than its
// light, so it comes last. A ramp can't be read back: a display is at the
// level Tavlo last set on it, at full level before that.
class SoftwareBackend : public DisplayBackend
{
public:
    explicit SoftwareBackend(ScreenService &screens) : m_screens(screens) {}

    BrightnessBackend::Backend kind() const override { return BrightnessBackend::Software; }
    QString badge() const override { return QStringLiteral("Software"); }
    bool supports(uint32_t display, bool isBuiltin) override;
    std::optional<double> read(uint32_t display) override;
    void write(uint32_t display, double value) override;
    // X keeps a ramp after its client is gone.
    void restore() override;

private:
    ScreenService &m_screens;
    QHash<uint32_t, double> m_applied; // the level each ramp was last set to
};
