#include "softwarebackend.h"

#include "platform/displayservices.h"

bool SoftwareBackend::supports(uint32_t display, bool isBuiltin)
{
    Q_UNUSED(display)
    Q_UNUSED(isBuiltin)
    return true;
}

std::optional<double> SoftwareBackend::read(uint32_t display)
{
    return m_applied.value(display, 1.0);
}

void SoftwareBackend::write(uint32_t display, double value)
{
    // A ramp that could not be set leaves the display where it was.
    if (m_screens.setTransferByFormula(display, 0, float(value), 1) == 0)
        m_applied.insert(display, value);
}

void SoftwareBackend::restore()
{
    m_screens.restoreTransfers();
    m_applied.clear();
}
