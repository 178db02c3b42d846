#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What a monitor says about itself in the first block of its EDID.
namespace Edid {

inline constexpr int blockSize = 128;

struct Info
{
    QString vendor;     // the three-letter PNP code ("DEL")
    uint16_t product = 0;
    uint32_t serial = 0;
    QString name;       // the monitor-name descriptor, empty without one
    QString serialText; // the serial-number descriptor, empty without one
};

// Nothing unless the bytes start with a whole block under the EDID header
// whose checksum holds.
std::optional<Info> parse(const QByteArray &edid);

// The name to show: the monitor's own, else its vendor and product code
// ("DEL 0x40F4"); empty for bytes that are no EDID.
QString displayName(const QByteArray &edid);

// What tells this monitor from every other: its vendor, product and serial
// ("DEL-40F4-7XK2C43"), the same on any port. A monitor without a serial
// number is told from its twins by the port it is on ("DEL-40F4@DP-1");
// empty for bytes that are no EDID.
QString identity(const QByteArray &edid, const QString &port);

} // namespace Edid
