#include "systembackend.h"

#include "platform/displayservices.h"

bool SystemBackend::supports(uint32_t display, bool isBuiltin)
{
    Q_UNUSED(isBuiltin)
    return m_api.canChange && m_api.canChange(display);
}

std::optional<double> SystemBackend::read(uint32_t display)
{
    float level = 0;
    if (!m_api.getBrightness || m_api.getBrightness(display, &level) != 0)
        return std::nullopt;
    // A backlight with few steps gives back a level near the one chosen;
    // while it holds what Tavlo wrote, show what the user chose.
    const auto it = m_written.constFind(display);
    if (it != m_written.constEnd() && it->level == level)
        return it->value;
    m_written.remove(display);
    return double(level);
}

double SystemBackend::fallback() const
{
    // The hardware's level is single precision, so the fallback is too.
    return double(0.8f);
}

void SystemBackend::write(uint32_t display, double value)
{
    if (!m_api.setBrightness)
        return;
    const auto level = float(value);
    m_api.setBrightness(display, level);
    m_written.insert(display, {value, level});
}
