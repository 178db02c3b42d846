/*
 * Background jobs record the staging files they create and the items that take them claim them,
 * under one mutex because these calls come from any thread. load() decodes a picture, first with
 * the file's own decoder when it has one, and makes jobs on large pictures wait their turn on a
 * single semaphore slot.
 */
#include "pocketshared.h"

void PocketShared::madeCopy(const QString &path) const
{
    QMutexLocker lock(&copiesMutex);
    unclaimedCopies.insert(path);
}

void PocketShared::claimCopy(const QString &path) const
{
    QMutexLocker lock(&copiesMutex);
    unclaimedCopies.remove(path);
}

ImageTools::Loaded PocketShared::load(const QString &path, const std::optional<OwnPicture> &own,
                                      std::optional<QSemaphoreReleaser> &slot)
{
    const auto turn = [this, &slot](QSize size) {
        // The picture's size arrives before its pixels are decoded; the product is taken in 64
        // bits so that large sides can't overflow an int. Only the first large call takes the
        // slot, which is then held in slot until the caller drops it.
        if (!slot && qint64(size.width()) * size.height() > largePicture) {
            largeJobs.acquire();
            slot.emplace(largeJobs);
        }
    };
    // When the own decoder gives nothing, the shared decoder is tried next.
    if (own) {
        if (auto loaded = own->load(path, turn, &stopping))
            return std::move(*loaded);
    }
    return decoder.load(path, turn);
}
