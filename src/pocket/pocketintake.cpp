/*
 * Brings files, web links and pasted or dropped picture data into the pocket. Every route ends in
 * add: clipboard and mime data become ItemProviders, whose picture bytes are written to staging
 * files on a worker before add runs. add checks room, scheme and whether the name survives as
 * text, then queues each item as an Arrival in m_arrivals. Local pictures not yet staged are
 * copied into staging on the intake's own two-thread pool and wait in that queue. flushArrivals
 * adds items strictly in queue order, stopping at the first one still being copied. Files made for
 * items that never join are deleted and claimed through drop, and cancel, cancelAll and the
 * destructor raise the copies' cancel flags.
 */
#include "pocketintake.h"

#include "platform/clipboard.h"
#include "platform/logging.h"
#include "platform/regularfile.h"
#include "pocketitems.h"
#include "pocketshared.h"
#include "pocketstatus.h"
#include "stagingcopy.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <unistd.h>

namespace {

QString refusedLinkText()
{
    return QStringLiteral("Only files and web links (http, https) go in the pocket.");
}

QString unreadableNameText(const QUrl &url)
{
    // Only the last part of the path is named in the message.
    return QStringLiteral("\u201c%1\u201d can't go in the pocket: its name is not valid UTF-8. Rename it and try again.")
        .arg(QFileInfo(url.toLocalFile()).fileName());
}

// A file address's path as the file system spells it: the bytes its
// percent-encoding stands for, which need not be valid UTF-8.
QByteArray nativePath(const QUrl &url)
{
    // The path is taken percent-encoded and then decoded to raw bytes; "/a/%FF.png", for example,
    // yields a raw 0xFF byte that is not valid UTF-8.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

// Qt names every file by text; a name whose bytes don't survive the trip
// through text can't be opened by its QUrl or QString.
bool nameIsText(const QUrl &url)
{
    const QByteArray native = nativePath(url);
    // A NUL byte is refused outright, and any difference between Qt's encoding of the text path
    // and the raw bytes means the name lost bytes on its way to text.
    return !native.contains('\0') && QFile::encodeName(url.toLocalFile()) == native;
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves nothing at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

PocketIntake::PocketIntake(std::shared_ptr<PocketShared> shared, PocketItems &items, PocketStatus &status,
                           Clipboard &clipboard, QObject *parent)
    : QObject(parent), m_shared(std::move(shared)), m_items(items), m_status(status), m_clipboard(clipboard)
{
    m_pool.setObjectName(QStringLiteral("com.tavlo.pocket.intake"));
    // Two threads bound how many picture copies run at once.
    m_pool.setMaxThreadCount(2);
}

PocketIntake::~PocketIntake()
{
    // Flags go up first so running copies return early; then the wait keeps any copy from still
    // running once the intake is gone.
    cancelAll();
    m_pool.waitForDone();
}

bool PocketIntake::isStaged(const QUrl &url) const
{
    // Web links are never staged.
    return url.isLocalFile() && m_shared->staging.isStaged(url.toLocalFile());
}

// Files of this machine and web pages only: any other scheme would hand an
// outside text to whatever program claims that scheme when the item opens.
bool PocketIntake::acceptable(const QUrl &url) const
{
    if (!url.isValid())
        return false;
    // A file address must name this machine, with no host or "localhost", and carry a non-empty
    // path; a web link must be http or https with a host.
    if (url.isLocalFile())
        return (url.host().isEmpty() || url.host() == QLatin1String("localhost")) && !url.toLocalFile().isEmpty();
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void PocketIntake::add(const QList<QUrl> &urls)
{
    QList<Staged> staged;
    // Plain URLs carry no own-picture marker and count as not made by the pocket.
    for (const QUrl &url : urls)
        staged.append({url, std::nullopt});
    add(staged);
}

void PocketIntake::add(const QList<Staged> &staged)
{
    // Cleared once per call, so the last message set in the loop is the one left showing.
    m_status.reset();
    for (const Staged &item : staged) {
        const QUrl &url = item.url;
        // Items still being copied have their places already.
        if (m_items.size() + m_arrivals.size() >= PocketItems::capacity) {
            // Over capacity, the item is dropped quietly; drop deletes only files the pocket made.
            drop(item);
            continue;
        }
        if (!acceptable(url)) {
            m_status.set(refusedLinkText());
            continue;
        }
        // Web links count as text-named; only local names are checked.
        const bool textName = !url.isLocalFile() || nameIsText(url);
        // Pictures are copied into staging unless already staged under a text name; a name that is
        // not text must be copied, since the copy opens it by its raw bytes.
        if (url.isLocalFile() && PocketItem::isImage(url) && (!textName || !isStaged(url))) {
            // A copy may take long (a large picture, a slow disk): it is made
            // off the GUI thread and the item takes its place when it is done.
            const quint64 id = m_nextArrival++;
            auto cancelled = std::make_shared<std::atomic<bool>>(false);
            // Waits in the queue with no item yet; the flag lets cancel and cancelAll stop the
            // copy.
            m_arrivals.append({id, true, std::nullopt, url, cancelled});
            QtConcurrent::run(&m_pool,
                              [shared = m_shared, url, textName, cancelled] {
                                  return copyIn(*shared, url, textName, *cancelled);
                              })
                .then(this, [this, id](const Arrived &arrived) { arrive(id, arrived); });
            continue;
        }
        if (!textName) {
            // Files other than pictures can't be copied by raw name, so a name that is not text
            // refuses them.
            m_status.set(unreadableNameText(url));
            continue;
        }
        const QString itemKey = PocketItem::key(url);
        // Duplicates are matched by key against the pocket and against queued arrivals that
        // already have their item; copies still running are checked again at join time in
        // flushArrivals.
        if (m_items.find(url)
            || std::any_of(m_arrivals.cbegin(), m_arrivals.cend(), [&](const Arrival &arrival) {
                   return arrival.item && PocketItem::key(arrival.item->url) == itemKey;
               })) {
            drop(item);
            continue;
        }
        // Not waiting, so it joins at once unless an earlier arrival is still being copied.
        m_arrivals.append({m_nextArrival++, false, item});
    }
    flushArrivals();
}

PocketIntake::Arrived PocketIntake::copyIn(const PocketShared &shared, const QUrl &url, bool textName,
                                           const std::atomic<bool> &cancelled)
{
    // When no copy can be made the item is the user's own file, unless its
    // name can't be opened in place either.
    const Arrived inPlace = textName ? Arrived{url, false, QString()} : Arrived{std::nullopt, false, unreadableNameText(url)};
    // A staging folder that can't be prepared keeps a text-named file in place with the error
    // shown; otherwise the name refusal is returned.
    if (const auto error = shared.staging.prepare())
        return textName ? Arrived{url, false, *error} : inPlace;
    // Only a regular file is copied: a pipe or a device would never end.
    const int fd = RegularFile::openNative(nativePath(url));
    // No descriptor, for example because the file is not regular, means the file is kept in place.
    if (fd < 0)
        return inPlace;
    // The staged copy keeps the source's suffix so its type still shows in its name.
    const QString target = shared.staging.newFilePath(QFileInfo(url.toLocalFile()).suffix());
    // The copy stops at the size limit or when the flag goes up; the descriptor is closed whatever
    // the result.
    const StagingCopy::Result result = StagingCopy::copy(fd, target, StagingCopy::defaultLimit, cancelled);
    ::close(fd);
    switch (result) {
    case StagingCopy::Result::Copied:
        shared.madeCopy(target);
        return {QUrl::fromLocalFile(target), true, QString()};
    case StagingCopy::Result::Cancelled:
        // An empty result: no URL and no message, so arrive adds nothing and shows nothing.
        return {};
    default:
        // Any other result is logged with its number and the file is kept in place.
        qCInfo(lcPocket) << "kept in place, not copied:" << url << "(copy result" << int(result) << ")";
        return inPlace;
    }
}

void PocketIntake::cancelArrivals(const std::function<bool(const Arrival &)> &which)
{
    for (const Arrival &arrival : std::as_const(m_arrivals)) {
        // Only arrivals with a flag are running copies; items queued without a copy have none.
        if (arrival.cancelled && which(arrival))
            *arrival.cancelled = true;
    }
}

void PocketIntake::cancelAll()
{
    cancelArrivals([](const Arrival &) { return true; });
    // The queue is emptied before dropping, so copies that finish later find no arrival and drop
    // their own files in arrive.
    for (const Arrival &arrival : std::exchange(m_arrivals, {})) {
        if (arrival.item)
            drop(*arrival.item);
    }
}

void PocketIntake::cancel(const QUrl &source)
{
    // Matched by key, so the same file spelled differently is still found.
    const QString removed = PocketItem::key(source);
    const auto copying = [&](const Arrival &arrival) {
        return arrival.cancelled && PocketItem::key(arrival.source) == removed;
    };
    cancelArrivals(copying);
    for (const Arrival &arrival : std::as_const(m_arrivals)) {
        if (copying(arrival) && arrival.item)
            drop(*arrival.item);
    }
    // Removed only after their made files are dropped; flushing then lets through items that
    // waited behind them.
    m_arrivals.removeIf(copying);
    flushArrivals();
}

// A file Tavlo made for an item that does not come.
void PocketIntake::drop(const Staged &staged)
{
    // Only files the pocket made are deleted; a user's own file is never touched.
    if (!staged.made)
        return;
    m_shared->staging.removeIfStaged(staged.url.toLocalFile());
    m_shared->claimCopy(staged.url.toLocalFile());
}

void PocketIntake::arrive(quint64 id, const Arrived &arrived)
{
    // The copy flag of the result becomes made, so a copy that is later dropped gets deleted.
    const std::optional<Staged> staged =
        arrived.url ? std::optional(Staged{*arrived.url, std::nullopt, arrived.copy}) : std::nullopt;
    const auto it = std::find_if(m_arrivals.begin(), m_arrivals.end(),
                                 [id](const Arrival &arrival) { return arrival.id == id; });
    if (it == m_arrivals.end()) {
        // The pocket was cleared while the copy was made.
        if (staged)
            drop(*staged);
        return;
    }
    // A message can come with a usable item, as when staging failed but the file is kept in place.
    if (!arrived.message.isEmpty())
        m_status.set(arrived.message);
    // Ready now: the flush may add it, and the ready items queued behind it.
    it->waiting = false;
    it->item = staged;
    flushArrivals();
}

// Items join in the order they were added: one still being copied holds
// back those behind it.
void PocketIntake::flushArrivals()
{
    // With A still copying ahead of a ready B, nothing joins; once A arrives both join in that
    // order. Arrivals without an item, from failed or cancelled copies, are skipped.
    while (!m_arrivals.isEmpty() && !m_arrivals.first().waiting) {
        const Arrival arrival = m_arrivals.takeFirst();
        if (!arrival.item)
            continue;
        // Room and duplicates are checked again here, since a copy can finish long after add.
        if (m_items.size() >= PocketItems::capacity || m_items.find(arrival.item->url)) {
            drop(*arrival.item);
            continue;
        }
        // Claimed before it joins, so the staged file now belongs to the item.
        m_shared->claimCopy(arrival.item->url.toLocalFile());
        m_items.append(arrival.item->url, arrival.item->own);
    }
}

std::optional<PocketIntake::Staged> PocketIntake::stageImage(const PocketShared &shared, const QByteArray &bytes)
{
    // Empty bytes or an unprepared staging folder give nothing here, without a message;
    // pasteFromClipboard reports the staging error itself.
    if (bytes.isEmpty() || shared.staging.prepare())
        return std::nullopt;
    const QString target = shared.staging.newFilePath(QStringLiteral("png"));
    const ImageTools::Loaded loaded = shared.decoder.load(bytes);
    // Without PNG data from the decoder, the bytes are written as they came.
    const auto png = ImageTools::pngData(bytes, loaded);
    if (!writeAtomically(target, png ? *png : bytes))
        return std::nullopt;
    shared.madeCopy(target);
    // Only a PNG Tavlo encoded from the decoded pixels is its own: bytes
    // kept as they came are still the outside's.
    const bool encoded = png && !ImageTools::keptAsPng(bytes, loaded);
    return Staged{QUrl::fromLocalFile(target), encoded ? OwnPicture::of(target, "png") : std::nullopt, true};
}

std::optional<QUrl> PocketIntake::url(const QVariant &item)
{
    // Only QUrl, QByteArray and QString values are understood; text is trimmed and parsed in
    // strict mode, and an invalid or empty address gives nothing.
    if (!item.isValid() || item.isNull())
        return std::nullopt;
    if (item.metaType() == QMetaType::fromType<QUrl>())
        return item.toUrl();
    if (item.metaType() == QMetaType::fromType<QByteArray>()) {
        const QUrl url = QUrl::fromEncoded(item.toByteArray().trimmed(), QUrl::StrictMode);
        return url.isValid() && !url.isEmpty() ? std::optional(url) : std::nullopt;
    }
    if (item.metaType() == QMetaType::fromType<QString>()) {
        const QUrl url(item.toString().trimmed(), QUrl::StrictMode);
        return url.isValid() && !url.isEmpty() ? std::optional(url) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<PocketIntake::Staged> PocketIntake::load(const PocketShared &shared, const ItemProvider &provider)
{
    // Both link kinds become plain items not made by the pocket; picture bytes are staged;
    // anything else gives nothing.
    switch (provider.kind) {
    case ItemProvider::Kind::FileUrl:
    case ItemProvider::Kind::Url:
        if (const auto parsed = url(provider.item))
            return Staged{*parsed, std::nullopt};
        return std::nullopt;
    case ItemProvider::Kind::Image:
        return stageImage(shared, provider.bytes);
    case ItemProvider::Kind::None:
        break;
    }
    return std::nullopt;
}

void PocketIntake::accept(const QList<ItemProvider> &providers)
{
    // Picture bytes are decoded and written off the GUI thread; the items
    // arrive together once every provider has answered.
    QtConcurrent::run(QThreadPool::globalInstance(),
                      [shared = m_shared, providers] {
                          QList<Staged> collected;
                          // Providers are handled in order, so the items keep the order they came
                          // in; those that fail are skipped.
                          for (const ItemProvider &provider : providers) {
                              if (const auto staged = load(*shared, provider))
                                  collected.append(*staged);
                          }
                          return collected;
                      })
        .then(this, [this](const QList<Staged> &collected) { add(collected); });
}

void PocketIntake::acceptMimeData(const QVariantMap &formats)
{
    QMimeData data;
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        const QVariant &value = it.value();
        // Strings are stored as UTF-8 bytes, other values as their raw bytes.
        data.setData(it.key(), value.metaType() == QMetaType::fromType<QString>() ? value.toString().toUtf8()
                                                                                    : value.toByteArray());
    }
    accept(ItemProvider::fromMimeData(data));
}

void PocketIntake::pasteFromClipboard()
{
    const QMimeData *data = m_clipboard.mimeData();
    // With nothing on the clipboard, nothing happens.
    if (!data)
        return;
    const QList<ItemProvider> providers = ItemProvider::fromMimeData(*data);
    const QString text = data->hasText() ? data->text() : QString();

    QList<QUrl> urls;
    for (const ItemProvider &provider : providers) {
        if (provider.kind == ItemProvider::Kind::FileUrl || provider.kind == ItemProvider::Kind::Url) {
            if (const auto parsed = url(provider.item))
                urls.append(*parsed);
        }
    }
    // When every provider is a link, they are added directly with no worker; a single picture or
    // text provider sends the paste down the paths below instead.
    if (!urls.isEmpty() && urls.size() == providers.size()) {
        add(urls);
        return;
    }

    // Fallback for plain text that parses strictly as an address with a scheme; add then refuses
    // any scheme but file, http and https.
    const auto addText = [this, text] {
        const QUrl link(text.trimmed(), QUrl::StrictMode);
        if (!text.isEmpty() && link.isValid() && !link.scheme().isEmpty())
            add(QList<QUrl>{link});
    };
    // Only a picture in the first provider is staged; others are not looked at.
    if (!providers.isEmpty() && providers.first().kind == ItemProvider::Kind::Image) {
        QtConcurrent::run(QThreadPool::globalInstance(),
                          [shared = m_shared, bytes = providers.first().bytes] { return stageImage(*shared, bytes); })
            .then(this, [this, addText](const std::optional<Staged> &staged) {
                // If staging gave nothing, the text fallback runs, and a staging folder error is
                // shown if that was the cause.
                if (staged) {
                    add(QList<Staged>{*staged});
                    return;
                }
                addText();
                if (const auto error = m_shared->staging.prepare())
                    m_status.set(*error);
            });
        return;
    }
    addText();
}
