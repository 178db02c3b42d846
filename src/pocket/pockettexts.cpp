/*
 * Turns a picture's decode status into the message the user sees; a status of Ok gives no message.
 */
#include "pockettexts.h"

namespace PocketTexts {

std::optional<QString> loadFailure(ImageTools::LoadStatus status)
{
    switch (status) {
    case ImageTools::LoadStatus::TooLarge:
        // The limit is shown in whole megapixels, rounded down by the integer division.
        return QStringLiteral("This picture is too large to convert (over %1 megapixels).")
            .arg(ImageTools::pixelLimit / 1'000'000);
    case ImageTools::LoadStatus::Unreadable:
        return QStringLiteral("This picture can't be read. The file may be damaged.");
    case ImageTools::LoadStatus::DecoderMissing:
        return QStringLiteral("Tavlo's picture decoder (tavlo-decode) is missing, so no picture can be read. "
                              "Installing Tavlo again brings it back.");
    case ImageTools::LoadStatus::Ok:
        // Ok falls through to the empty result below.
        break;
    }
    return std::nullopt;
}

} // namespace PocketTexts
