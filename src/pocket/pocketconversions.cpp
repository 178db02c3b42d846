/*
 * Converts pocket pictures to JPEG or PNG on worker threads, writing each result to a new staging
 * file and then making it the item's file. convert handles one item and clears the status first;
 * compressAll gathers every idle picture into a Batch and starts each through start, which leaves
 * the status alone. Each running job has a stop flag in m_running that cancel, stopAll and the
 * destructor set. The GUI-thread continuation clears busy, drops its own flag and calls ended,
 * which collects the reasons batch members failed and posts one summary once the batch is empty.
 */
#include "pocketconversions.h"

#include "imagetools.h"
#include "platform/logging.h"
#include "pocketitems.h"
#include "pocketshared.h"
#include "pocketstatus.h"
#include "pockettexts.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

// Shown when a single conversion is refused because the decoder had to fill in parts of the
// picture.
QString incompleteText()
{
    return QStringLiteral("This picture is incomplete: the file ends early or is damaged in places. "
                          "It was left as it is.");
}

// Why one picture of several was not converted, after its name.
QString failureReason(ImageTools::LoadStatus status, bool incomplete)
{
    // Incompleteness is checked before the status, since an incomplete picture can still load with
    // status Ok.
    if (incomplete)
        return QStringLiteral("is incomplete");
    switch (status) {
    case ImageTools::LoadStatus::TooLarge:
        // Integer division drops any remainder, so the limit is shown in whole megapixels.
        return QStringLiteral("is over %1 megapixels").arg(ImageTools::pixelLimit / 1'000'000);
    case ImageTools::LoadStatus::Unreadable:
        return QStringLiteral("can't be read (the file may be damaged)");
    case ImageTools::LoadStatus::DecoderMissing:
        return QStringLiteral("can't be read (the picture decoder is missing)");
    case ImageTools::LoadStatus::Ok:
        break;
    }
    // Ok reaches here when loading worked but normalizing or writing failed or was stopped.
    return QStringLiteral("could not be saved");
}

// ok is true only once the new file is written; own and newSize are filled only then, and sizes
// stay 0 for a missing file.
struct Conversion
{
    bool ok = false;
    ImageTools::LoadStatus status = ImageTools::LoadStatus::Unreadable;
    bool incomplete = false;
    qint64 oldSize = 0;
    qint64 newSize = 0;
    std::optional<OwnPicture> own;
};

} // namespace

PocketConversions::PocketConversions(std::shared_ptr<PocketShared> shared, PocketItems &items, PocketStatus &status,
                                     QObject *parent)
    : QObject(parent), m_shared(std::move(shared)), m_items(items), m_status(status)
{
}

PocketConversions::~PocketConversions()
{
    // Only raises the stop flags; it does not wait for the workers.
    stopAll();
}

void PocketConversions::stopAll()
{
    // Flags stay in the map; each continuation removes its own entry.
    for (const auto &stop : std::as_const(m_running))
        *stop = true;
}

void PocketConversions::convert(quint64 item, bool jpeg, std::optional<double> quality)
{
    const PocketItem *found = m_items.find(item);
    // The same guard as start, so a request that is rejected leaves the previous status message
    // showing.
    if (!found || !PocketItem::isImage(found->url) || found->busy)
        return;
    m_status.reset();
    start(item, jpeg, quality);
}

// Leaves the status alone: in a batch, one job's message must outlive the
// start of the next.
void PocketConversions::start(quint64 item, bool jpeg, std::optional<double> quality)
{
    const PocketItem *found = m_items.find(item);
    // Checked again because a batch calls this directly for items that may have gone or become
    // busy.
    if (!found || !PocketItem::isImage(found->url) || found->busy)
        return;
    if (const auto error = m_shared->staging.prepare()) {
        // A staging folder that can't be prepared ends the whole batch: with m_batch reset,
        // compressAll starts no more items and no summary is posted.
        m_batch.reset();
        m_status.set(*error);
        return;
    }
    // Values are copied out before setBusy and the worker, as found may not stay valid.
    const QUrl url = found->url;
    const std::optional<OwnPicture> own = found->own;
    const QString name = PocketItem::displayName(url);
    m_items.setBusy(item, true);
    const QString ext = jpeg ? QStringLiteral("jpeg") : QStringLiteral("png");
    // The target is chosen here so the continuation knows which file to claim or delete.
    const QString target = m_shared->staging.newFilePath(ext);
    // Shared between the worker, which reads it while writing, and m_running, through which cancel
    // sets it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_running.insert(item, stop);

    QtConcurrent::run(QThreadPool::globalInstance(),
                      [shared = m_shared, url, own, target, jpeg, quality, stop] {
                          Conversion result;
                          // Measured before loading; a file that has vanished counts as 0, which
                          // changes the savings note's form.
                          result.oldSize = fileSize(url);
                          std::optional<QSemaphoreReleaser> slot;
                          ImageTools::Loaded loaded = shared->load(url.toLocalFile(), own, slot);
                          result.status = loaded.status;
                          // A picture the decoder had to fill in would replace
                          // the item with something its owner never made.
                          result.incomplete = loaded.incomplete;
                          if (loaded.status != ImageTools::LoadStatus::Ok || loaded.incomplete)
                              return result;
                          auto redrawn = ImageTools::normalized(std::move(loaded.image), jpeg);
                          // Write is not tried if normalizing failed or the shared stopping flag
                          // is up; the quality only reaches JPEG writes.
                          result.ok = redrawn && !shared->stopping
                              && ImageTools::write(std::move(*redrawn), target, jpeg ? "jpeg" : "png",
                                                   jpeg ? quality : std::nullopt, stop.get());
                          if (result.ok) {
                              // Recorded as made by the pocket; the continuation claims it whether
                              // or not the item is still there.
                              shared->madeCopy(target);
                              result.newSize = fileSize(QUrl::fromLocalFile(target));
                              result.own = OwnPicture::of(target, jpeg ? "jpeg" : "png");
                          }
                          return result;
                      })
        .then(this, [this, item, name, target, ext, stop](const Conversion &result) {
            // Compared by pointer so the entry is only removed if it is still this job's flag.
            if (m_running.value(item) == stop)
                m_running.remove(item);
            m_items.setBusy(item, false);
            if (!result.ok) {
                // Logged only when the write itself failed, not a load problem, an incomplete
                // picture or a requested stop.
                if (result.status == ImageTools::LoadStatus::Ok && !result.incomplete && !*stop)
                    qCInfo(lcPocket) << "could not write the converted picture" << target;
                // Read before ended, which removes the item from the batch.
                const bool inBatch = m_batch && m_batch->items.contains(item);
                ended(item, name, failureReason(result.status, result.incomplete));
                // Batch members report only through the summary; a removed item gets no message.
                if (inBatch || !m_items.find(item))
                    return;
                if (result.incomplete)
                    m_status.set(incompleteText());
                else if (const auto text = PocketTexts::loadFailure(result.status))
                    m_status.set(*text);
                return;
            }
            ended(item, name, QString());
            const PocketItem *found = m_items.find(item);
            // Claimed on both branches below, so the file is never left as an unclaimed copy.
            m_shared->claimCopy(target);
            if (!found) {
                // Removed meanwhile: its conversion goes with it.
                m_shared->staging.removeIfStaged(target);
                return;
            }
            // removeIfStaged deletes the old file only if it is in staging, so a user's file
            // elsewhere stays.
            if (found->url.isLocalFile())
                m_shared->staging.removeIfStaged(found->url.toLocalFile());
            m_items.replaceFile(item, QUrl::fromLocalFile(target), result.own,
                                savingsNote(result.oldSize, result.newSize, ext));
        });
}

void PocketConversions::cancel(quint64 item)
{
    // Taking the flag out of the map means the continuation's pointer check finds nothing left to
    // remove.
    if (const auto stop = m_running.take(item))
        *stop = true;
    // A cancelled batch member ends with an empty reason: it counts as no failure, and the batch
    // can still finish.
    if (m_batch && m_batch->items.contains(item))
        ended(item, QString(), QString());
}

void PocketConversions::compressAll()
{
    // Status is cleared even when no picture qualifies, in which case nothing else happens.
    m_status.reset();
    Batch batch;
    for (const PocketItem &item : m_items.list()) {
        if (PocketItem::isImage(item.url) && !item.busy)
            batch.items.append(item.id);
    }
    batch.total = int(batch.items.size());
    if (batch.items.isEmpty())
        return;
    m_batch = batch;
    for (quint64 item : std::as_const(batch.items)) {
        // m_batch is checked on each turn because a staging failure inside start resets it, and
        // then the rest are not started.
        if (m_batch && m_batch->items.contains(item))
            start(item, true, compressQuality);
    }
}

// Once the last picture of a Compress All is done, one message names every
// picture that was not compressed and why.
void PocketConversions::ended(quint64 item, const QString &name, const QString &reason)
{
    // Conversions outside a batch have nothing to report here.
    if (!m_batch || !m_batch->items.contains(item))
        return;
    m_batch->items.removeAll(item);
    if (!reason.isEmpty())
        m_batch->failures.append(QStringLiteral("\u201c%1\u201d %2").arg(name, reason));
    if (!m_batch->items.isEmpty())
        return;
    // Copied before the reset so the summary can be built from it.
    const Batch done = *m_batch;
    m_batch.reset();
    if (done.failures.isEmpty())
        return;
    // For example, 2 failures among 5 pictures give "2 of 5 pictures were not compressed: "
    // followed by each entry, joined with semicolons and ended with a period.
    const QString counted = done.failures.size() == 1
                                ? QStringLiteral("1 of %1 pictures was not compressed: ").arg(done.total)
                                : QStringLiteral("%1 of %2 pictures were not compressed: ")
                                      .arg(done.failures.size())
                                      .arg(done.total);
    m_status.set(counted + done.failures.join(QStringLiteral("; ")) + u'.');
}

qint64 PocketConversions::fileSize(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    // A missing file counts as 0 bytes.
    return info.exists() ? info.size() : 0;
}

QString PocketConversions::formattedSize(qint64 bytes)
{
    // Decimal units: 999 gives "999 bytes", 1 500 gives "2 KB" after rounding, 2 345 678 gives
    // "2.3 MB", 1 234 567 890 gives "1.23 GB".
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1'000'000)
        return QStringLiteral("%1 KB").arg(std::llround(bytes / 1e3));
    if (bytes < 1'000'000'000)
        return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 2);
}

QString PocketConversions::savingsNote(qint64 oldSize, qint64 newSize, const QString &ext)
{
    // With no known old size only the type and the new size are shown, such as "JPEG · 500 KB".
    if (oldSize < 1)
        return ext.toUpper() + QStringLiteral(" \u00b7 ") + formattedSize(newSize);
    // Rounded signed change; old 2 000 000 and new 500 000 give -75, shown as "2.0 MB → 500 KB
    // (-75%)".
    const long long percent = std::llround(double(newSize - oldSize) / double(oldSize) * 100.0);
    return formattedSize(oldSize) + QStringLiteral(" \u2192 ") + formattedSize(newSize)
        + QStringLiteral(" (%1%)").arg(percent);
}
