#pragma once

#include "platform/displayservices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The I2C bus of a DRM connector and DDC/CI transfers over /dev/i2c-N.
namespace I2CBus {

inline constexpr int edidBlock = 128;

// Every connector folder <root>/sys/class/drm/cardN-*, of every card.
QStringList connectorDirs(const QString &root);
// The bus number of a connector folder: its "ddc" link, else an i2c-N folder
// inside it (a DisplayPort AUX channel).
std::optional<int> busOfConnector(const QString &dir);
// The bus of the connector named exactly so (kept with every '-'), when only
// one card has such a connector with a bus.
std::optional<int> busFor(const QString &root, const QString &connector);

// Whether the bytes start an EDID: its 8-byte header and a whole first block.
bool isEdid(const QByteArray &edid);
// The bus, among those of <root>/sys/class/i2c-dev that no connector links
// to, on which edidOnBus finds a monitor with this EDID (first block
// compared).
std::optional<int> busForEdid(const QString &root, const QByteArray &edid,
                              const std::function<QByteArray(int bus)> &edidOnBus);
// The first EDID block read at address 0x50 on <root>/dev/i2c-<bus>; empty
// when it can't be read.
QByteArray readEdid(const QString &root, int bus);

// Opens <root>/dev/i2c-<bus>; nothing when this user may not.
std::shared_ptr<AVService> open(const QString &root, int bus);
// Why open() gave nothing: no device node at all (i2c-dev is not loaded), or
// one this user may not open.
LinkProblem problem(const QString &root, int bus);

int32_t write(AVService &service, uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length);
int32_t read(AVService &service, uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length);

} // namespace I2CBus
