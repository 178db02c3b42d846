#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

class AVService;
struct DisplayServices;

// DDC/CI over a display link's I2C channel: Get and Set VCP Feature.
namespace DDC {

inline constexpr uint32_t chipAddress = 0x37;
inline constexpr uint32_t writeAddress = 0x51;
inline constexpr uint32_t readAddress = 0;
inline constexpr uint8_t luminance = 0x10;
// The display's address on the bus (0x6E) XOR the host's (0x51).
inline constexpr uint8_t requestSeed = 0x6E ^ 0x51;

struct Reading
{
    uint16_t current;
    uint16_t max;
};

// XOR of the seed and data[0] through data[end].
uint8_t checksum(uint8_t seed, const QByteArray &data, qsizetype end);
// The request packet for the given request bytes, checksum last.
QByteArray packet(const QByteArray &request);
// One exchange with retries; `reply` (empty when none is wanted) receives
// what was read.
bool communicate(const DisplayServices &api, AVService &service, const QByteArray &send, QByteArray &reply,
                 int retries, int writeCycles);

std::optional<Reading> read(const DisplayServices &api, AVService &service, uint8_t command);
bool write(const DisplayServices &api, AVService &service, uint8_t command, uint16_t value);

} // namespace DDC
