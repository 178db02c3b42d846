#pragma once

#include "platform/displayservices.h"

#include <QString>
#include <optional>

// The I2C bus of a DRM connector and DDC/CI transfers over /dev/i2c-N.
namespace I2CBus {

// The bus number behind <root>/sys/class/drm/cardN-<connector>: its "ddc"
// link, else an i2c-N folder inside it (a DisplayPort AUX channel).
std::optional<int> busFor(const QString &root, const QString &connector);

// Opens <root>/dev/i2c-<bus>; nothing when this user may not.
std::shared_ptr<AVService> open(const QString &root, int bus);

int32_t write(AVService &service, uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length);
int32_t read(AVService &service, uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length);

} // namespace I2CBus
