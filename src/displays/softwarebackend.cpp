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
    // A ramp's level is what Tavlo last set; none is read back.
    Q_UNUSED(display)
    return std::nullopt;
}

void SoftwareBackend::write(uint32_t display, double value)
{
    m_screens.setTransferByFormula(display, 0, float(value), 1);
}
