#pragma once

#include "imagetools.h"

#include <QString>
#include <optional>

// Messages more than one part of the pocket gives.
namespace PocketTexts {

// Why a picture could not be decoded, if it could not.
std::optional<QString> loadFailure(ImageTools::LoadStatus status);

} // namespace PocketTexts
