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

ImageTools::Loaded PocketShared::load(const QString &path, std::optional<QSemaphoreReleaser> &slot)
{
    const auto turn = [this, &slot](QSize size) {
        if (!slot && qint64(size.width()) * size.height() > largePicture) {
            largeJobs.acquire();
            slot.emplace(largeJobs);
        }
    };
    return decoder.load(path, turn);
}
