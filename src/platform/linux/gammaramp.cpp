#include "gammaramp.h"

#include <cstring>

namespace {

// A GetCrtcGamma reply: a 32-byte header with the entry count at byte 8,
// then the red, green and blue entries, 16 bits each.
constexpr size_t headerSize = 32;
constexpr size_t sizeOffset = 8;

QVector<uint16_t> entries(const uint8_t *from, int count)
{
    QVector<uint16_t> values(count);
    std::memcpy(values.data(), from, size_t(count) * sizeof(uint16_t));
    return values;
}

} // namespace

std::optional<GammaRamp> gammaRampFromReply(const uint8_t *reply, size_t length, int expected)
{
    if (!reply || length < headerSize || expected <= 0)
        return std::nullopt;
    uint16_t size;
    std::memcpy(&size, reply + sizeOffset, sizeof size);
    const size_t bytes = size_t(size) * sizeof(uint16_t);
    if (size != expected || length - headerSize < 3 * bytes)
        return std::nullopt;
    const uint8_t *red = reply + headerSize;
    return GammaRamp{entries(red, size), entries(red + bytes, size), entries(red + 2 * bytes, size)};
}
