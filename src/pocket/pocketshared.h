#pragma once

#include "ownpicture.h"
#include "picturedecoder.h"
#include "stagingfolder.h"
#include "textrecognizer.h"

#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <atomic>
#include <optional>
#include <sys/types.h>

// What the pocket's background jobs share. They hold it, not the pocket:
// they may outlive it.
struct PocketShared
{
    PocketShared(const QString &root, uid_t owner) : staging(root, owner) {}

    StagingFolder staging;
    TextRecognizer recognizer;
    PictureDecoder decoder;
    // Set when the pocket goes: work still running gives up.
    std::atomic<bool> stopping = false;
    // Files made in the staging folder that no item holds yet; what is left
    // of them when the pocket goes is deleted.
    mutable QMutex copiesMutex;
    mutable QSet<QString> unclaimedCopies;
    void madeCopy(const QString &path) const;
    // The copy is an item's now, or deleted.
    void claimCopy(const QString &path) const;

    // Jobs on pictures beyond largePicture take turns: two of them at once
    // would hold their pixels (and an engine's copy) at the same time.
    QSemaphore largeJobs{1};
    static constexpr qint64 largePicture = 24'000'000;

    // The picture at path, decoded: here when it is a file Tavlo wrote
    // itself (own), in the helper otherwise. A large one once it is its
    // turn, which lasts as long as the returned slot.
    ImageTools::Loaded load(const QString &path, const std::optional<OwnPicture> &own,
                            std::optional<QSemaphoreReleaser> &slot);
};
