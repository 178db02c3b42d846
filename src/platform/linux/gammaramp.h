#pragma once

#include <QVector>
#include <cstddef>
#include <cstdint>
#include <optional>

// One CRTC's gamma ramp: as many entries per colour as the CRTC has.
struct GammaRamp
{
    QVector<uint16_t> red, green, blue;

    int size() const { return int(red.size()); }
    bool operator==(const GammaRamp &) const = default;
};

// The ramp held in a RandR GetCrtcGamma reply of `length` bytes. Nothing
// unless it has exactly `expected` entries per colour and they lie within
// the reply: the size asked for a moment earlier may no longer hold.
std::optional<GammaRamp> gammaRampFromReply(const uint8_t *reply, size_t length, int expected);
