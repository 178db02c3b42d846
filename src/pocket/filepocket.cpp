#include "filepocket.h"

#include "imagetools.h"
#include "picturedecoder.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/filedesk.h"
#include "platform/logging.h"
#include "platform/regularfile.h"
#include "platform/workspace.h"
#include "stagingcopy.h"
#include "stagingfolder.h"
#include "textrecognizer.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <unistd.h>

struct FilePocket::Shared
{
    Shared(const QString &root, uid_t owner) : staging(root, owner) {}
    StagingFolder staging;
    TextRecognizer recognizer;
    PictureDecoder decoder;
    // Set when the pocket goes: work still running gives up.
    std::atomic<bool> stopping = false;
    // Copies made that no item holds yet; what is left of them when the
    // pocket goes is deleted.
    mutable QMutex copiesMutex;
    mutable QSet<QString> unclaimedCopies;
    // Jobs on pictures beyond largePicture take turns: two of them at once
    // would hold their pixels (and an engine's copy) at the same time.
    QSemaphore largeJobs{1};

    // The picture at path, decoded; a large one once it is its turn, which
    // lasts as long as the returned slot.
    ImageTools::Loaded load(const QString &path, std::optional<QSemaphoreReleaser> &slot)
    {
        return decoder.load(path, [this, &slot](QSize size) {
            if (qint64(size.width()) * size.height() > largePicture) {
                largeJobs.acquire();
                slot.emplace(largeJobs);
            }
        });
    }
    static constexpr qint64 largePicture = 24'000'000;
};

namespace {

const QString copiedFilesType = QStringLiteral("x-special/gnome-copied-files");

QString refusedLinkText()
{
    return QStringLiteral("Only files and web links (http, https) go in the pocket.");
}

QString tooLargeText()
{
    return QStringLiteral("This picture is too large to convert (over %1 megapixels).")
        .arg(ImageTools::pixelLimit / 1'000'000);
}

QString unreadableText()
{
    return QStringLiteral("This picture can't be read. The file may be damaged.");
}

QString decoderMissingText()
{
    return QStringLiteral("Tavlo's picture decoder (tavlo-decode) is missing, so no picture can be read. "
                          "Installing Tavlo again brings it back.");
}

QString incompleteText()
{
    return QStringLiteral("This picture is incomplete: the file ends early or is damaged in places. "
                          "It was left as it is.");
}

// The message for a picture that could not be decoded, if any.
std::optional<QString> loadFailureText(ImageTools::LoadStatus status)
{
    switch (status) {
    case ImageTools::LoadStatus::TooLarge:
        return tooLargeText();
    case ImageTools::LoadStatus::Unreadable:
        return unreadableText();
    case ImageTools::LoadStatus::DecoderMissing:
        return decoderMissingText();
    case ImageTools::LoadStatus::Ok:
        break;
    }
    return std::nullopt;
}

// Why one picture of several was not converted, after its name.
QString failureReason(ImageTools::LoadStatus status, bool incomplete)
{
    if (incomplete)
        return QStringLiteral("is incomplete");
    switch (status) {
    case ImageTools::LoadStatus::TooLarge:
        return QStringLiteral("is over %1 megapixels").arg(ImageTools::pixelLimit / 1'000'000);
    case ImageTools::LoadStatus::Unreadable:
        return QStringLiteral("can't be read (the file may be damaged)");
    case ImageTools::LoadStatus::DecoderMissing:
        return QStringLiteral("can't be read (the picture decoder is missing)");
    case ImageTools::LoadStatus::Ok:
        break;
    }
    return QStringLiteral("could not be saved");
}

QString unreadableNameText(const QUrl &url)
{
    return QStringLiteral("\u201c%1\u201d can't go in the pocket: its name is not valid UTF-8. Rename it and try again.")
        .arg(QFileInfo(url.toLocalFile()).fileName());
}

// A file address's path as the file system spells it: the bytes its
// percent-encoding stands for, which need not be valid UTF-8.
QByteArray nativePath(const QUrl &url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

// Qt names every file by text; a name whose bytes don't survive the trip
// through text can't be opened by its QUrl or QString.
bool nameIsText(const QUrl &url)
{
    const QByteArray native = nativePath(url);
    return !native.contains('\0') && QFile::encodeName(url.toLocalFile()) == native;
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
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

FilePocket::FilePocket(Clipboard &clipboard, FileDesk &files, Workspace &workspace, Clock &clock, uid_t owner,
                       QString pasteHint, QObject *parent)
    : QObject(parent),
      m_clipboard(clipboard),
      m_files(files),
      m_workspace(workspace),
      m_clock(clock),
      m_shared(std::make_shared<Shared>(files.temporaryDirectory(), owner)),
      m_pasteHint(std::move(pasteHint))
{
    m_intake.setObjectName(QStringLiteral("com.tavlo.pocket.intake"));
    m_intake.setMaxThreadCount(2);
    if (const auto error = m_shared->staging.prepare())
        m_statusText = *error;
}

FilePocket::~FilePocket()
{
    // Running copies, decodes, encodes and recognitions end now: nothing
    // waits on a picture at quit.
    m_shared->stopping = true;
    cancelArrivals([](const Arrival &) { return true; });
    m_shared->decoder.stop();
    m_shared->recognizer.stop();
    m_intake.waitForDone();
    QMutexLocker lock(&m_shared->copiesMutex);
    for (const QString &copy : std::as_const(m_shared->unclaimedCopies))
        m_shared->staging.removeIfStaged(copy);
}

void FilePocket::setDecoder(const QString &helper)
{
    m_shared->decoder.setHelper(helper);
}

QString FilePocket::stagingDirectory() const
{
    return m_shared->staging.path();
}

int FilePocket::imageCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [this](const QUrl &url) { return isImage(url); }));
}

bool FilePocket::isImage(const QUrl &url) const
{
    if (!url.isLocalFile())
        return false;
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QFileInfo(url.toLocalFile()).fileName());
    return !types.isEmpty() && types.first().name().startsWith(QLatin1String("image/"));
}

bool FilePocket::isStaged(const QUrl &url) const
{
    return url.isLocalFile() && m_shared->staging.isStaged(url.toLocalFile());
}

// Files of this machine and web pages only: any other scheme would hand an
// outside text to whatever program claims that scheme when the item opens.
bool FilePocket::acceptable(const QUrl &url) const
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return (url.host().isEmpty() || url.host() == QLatin1String("localhost")) && !url.toLocalFile().isEmpty();
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void FilePocket::add(const QList<QUrl> &urls)
{
    resetStatus();
    for (const QUrl &url : urls) {
        // Items still being copied have their places already.
        if (m_items.size() + m_arrivals.size() >= capacity)
            break;
        if (!acceptable(url)) {
            setStatus(refusedLinkText());
            continue;
        }
        const bool textName = !url.isLocalFile() || nameIsText(url);
        if (url.isLocalFile() && isImage(url) && (!textName || !isStaged(url))) {
            // A copy may take long (a large picture, a slow disk): it is made
            // off the GUI thread and the item takes its place when it is done.
            const quint64 id = m_nextArrival++;
            auto cancelled = std::make_shared<std::atomic<bool>>(false);
            m_arrivals.append({id, true, std::nullopt, url, cancelled});
            QtConcurrent::run(&m_intake,
                              [shared = m_shared, url, textName, cancelled] {
                                  return copyIn(*shared, url, textName, *cancelled);
                              })
                .then(this, [this, id](const Arrived &arrived) { arrive(id, arrived); });
            continue;
        }
        if (!textName) {
            setStatus(unreadableNameText(url));
            continue;
        }
        const QString itemKey = key(url);
        const auto same = [&](const QUrl &item) { return key(item) == itemKey; };
        if (std::any_of(m_items.cbegin(), m_items.cend(), same)
            || std::any_of(m_arrivals.cbegin(), m_arrivals.cend(),
                           [&](const Arrival &arrival) { return arrival.url && same(*arrival.url); }))
            continue;
        m_arrivals.append({m_nextArrival++, false, url});
    }
    flushArrivals();
}

FilePocket::Arrived FilePocket::copyIn(const Shared &shared, const QUrl &url, bool textName,
                                       const std::atomic<bool> &cancelled)
{
    // When no copy can be made the item is the user's own file, unless its
    // name can't be opened in place either.
    const Arrived inPlace = textName ? Arrived{url, false, QString()} : Arrived{std::nullopt, false, unreadableNameText(url)};
    if (const auto error = shared.staging.prepare())
        return textName ? Arrived{url, false, *error} : inPlace;
    // Only a regular file is copied: a pipe or a device would never end.
    const int fd = RegularFile::openNative(nativePath(url));
    if (fd < 0)
        return inPlace;
    const QString target = shared.staging.newFilePath(QFileInfo(url.toLocalFile()).suffix());
    const StagingCopy::Result result = StagingCopy::copy(fd, target, StagingCopy::defaultLimit, cancelled);
    ::close(fd);
    switch (result) {
    case StagingCopy::Result::Copied: {
        QMutexLocker lock(&shared.copiesMutex);
        shared.unclaimedCopies.insert(target);
        return {QUrl::fromLocalFile(target), true, QString()};
    }
    case StagingCopy::Result::Cancelled:
        return {};
    default:
        qCInfo(lcPocket) << "kept in place, not copied:" << url << "(copy result" << int(result) << ")";
        return inPlace;
    }
}

void FilePocket::cancelArrivals(const std::function<bool(const Arrival &)> &which)
{
    for (const Arrival &arrival : std::as_const(m_arrivals)) {
        if (arrival.cancelled && which(arrival))
            *arrival.cancelled = true;
    }
}

void FilePocket::arrive(quint64 id, const Arrived &arrived)
{
    if (arrived.copy && arrived.url) {
        QMutexLocker lock(&m_shared->copiesMutex);
        m_shared->unclaimedCopies.remove(arrived.url->toLocalFile());
    }
    const auto it = std::find_if(m_arrivals.begin(), m_arrivals.end(),
                                 [id](const Arrival &arrival) { return arrival.id == id; });
    if (it == m_arrivals.end()) {
        // The pocket was cleared while the copy was made.
        if (arrived.copy && arrived.url)
            deleteIfStaged(*arrived.url);
        return;
    }
    if (!arrived.message.isEmpty())
        setStatus(arrived.message);
    it->waiting = false;
    it->url = arrived.url;
    flushArrivals();
}

// Items join in the order they were added: one still being copied holds
// back those behind it.
void FilePocket::flushArrivals()
{
    while (!m_arrivals.isEmpty() && !m_arrivals.first().waiting) {
        const Arrival arrival = m_arrivals.takeFirst();
        if (!arrival.url)
            continue;
        const QString itemKey = key(*arrival.url);
        if (m_items.size() >= capacity
            || std::any_of(m_items.cbegin(), m_items.cend(), [&](const QUrl &item) { return key(item) == itemKey; }))
            continue;
        m_items.append(*arrival.url);
        emit itemsChanged();
    }
}

std::optional<QUrl> FilePocket::stageImage(const Shared &shared, const QByteArray &bytes)
{
    if (bytes.isEmpty() || shared.staging.prepare())
        return std::nullopt;
    const QString target = shared.staging.newFilePath(QStringLiteral("png"));
    const auto png = ImageTools::pngData(bytes, shared.decoder.load(bytes));
    if (!writeAtomically(target, png ? *png : bytes))
        return std::nullopt;
    return QUrl::fromLocalFile(target);
}

std::optional<QUrl> FilePocket::url(const QVariant &item)
{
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

std::optional<QUrl> FilePocket::load(const Shared &shared, const ItemProvider &provider)
{
    switch (provider.kind) {
    case ItemProvider::Kind::FileUrl:
    case ItemProvider::Kind::Url:
        return url(provider.item);
    case ItemProvider::Kind::Image:
        return stageImage(shared, provider.bytes);
    case ItemProvider::Kind::None:
        break;
    }
    return std::nullopt;
}

void FilePocket::accept(const QList<ItemProvider> &providers)
{
    // Picture bytes are decoded and written off the GUI thread; the items
    // arrive together once every provider has answered.
    QtConcurrent::run(QThreadPool::globalInstance(),
                      [shared = m_shared, providers] {
                          QList<QUrl> collected;
                          for (const ItemProvider &provider : providers) {
                              if (const auto url = load(*shared, provider))
                                  collected.append(*url);
                          }
                          return collected;
                      })
        .then(this, [this](const QList<QUrl> &collected) { add(collected); });
}

void FilePocket::acceptMimeData(const QVariantMap &formats)
{
    QMimeData data;
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        const QVariant &value = it.value();
        data.setData(it.key(), value.metaType() == QMetaType::fromType<QString>() ? value.toString().toUtf8()
                                                                                    : value.toByteArray());
    }
    accept(ItemProvider::fromMimeData(data));
}

void FilePocket::pasteFromClipboard()
{
    const QMimeData *data = m_clipboard.mimeData();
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
    if (!urls.isEmpty() && urls.size() == providers.size()) {
        add(urls);
        return;
    }

    const auto addText = [this, text] {
        const QUrl link(text.trimmed(), QUrl::StrictMode);
        if (!text.isEmpty() && link.isValid() && !link.scheme().isEmpty())
            add({link});
    };
    if (!providers.isEmpty() && providers.first().kind == ItemProvider::Kind::Image) {
        QtConcurrent::run(QThreadPool::globalInstance(),
                          [shared = m_shared, bytes = providers.first().bytes] { return stageImage(*shared, bytes); })
            .then(this, [this, addText](const std::optional<QUrl> &staged) {
                if (staged) {
                    add({*staged});
                    return;
                }
                addText();
                if (const auto error = m_shared->staging.prepare())
                    setStatus(*error);
            });
        return;
    }
    addText();
}

void FilePocket::clear()
{
    for (const QUrl &url : std::as_const(m_items)) {
        if (url.isLocalFile())
            m_shared->staging.removeIfStaged(url.toLocalFile());
    }
    m_items.clear();
    // Copies still on their way stop and are dropped (deleted should one
    // have been finished).
    cancelArrivals([](const Arrival &) { return true; });
    m_arrivals.clear();
    emit itemsChanged();
}

void FilePocket::deleteIfStaged(const QUrl &url)
{
    if (url.isLocalFile())
        m_shared->staging.removeIfStaged(url.toLocalFile());
}

void FilePocket::remove(const QUrl &url)
{
    deleteIfStaged(url);
    const QString removed = key(url);
    cancelArrivals([&](const Arrival &arrival) { return key(arrival.source) == removed; });
    m_arrivals.removeIf([&](const Arrival &arrival) { return arrival.cancelled && key(arrival.source) == removed; });
    m_items.removeIf([&](const QUrl &item) { return key(item) == removed; });
    if (m_sharingKey == removed)
        dismissShare();
    emit itemsChanged();
    flushArrivals();
}

void FilePocket::setBusy(const QString &key, bool busy)
{
    if (busy)
        m_busyKeys.append(key);
    else
        m_busyKeys.removeAll(key);
    emit busyKeysChanged();
}

void FilePocket::setStatus(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

// An unusable pocket folder stays worth a warning for as long as it lasts.
void FilePocket::resetStatus()
{
    setStatus(m_shared->staging.prepare().value_or(QString()));
}

void FilePocket::setCopiedKey(const QString &key)
{
    m_copiedKey = key;
    emit copiedKeyChanged();
}

namespace {
struct Conversion
{
    bool ok = false;
    ImageTools::LoadStatus status = ImageTools::LoadStatus::Unreadable;
    bool incomplete = false;
    qint64 oldSize = 0;
};

struct Recognition
{
    ImageTools::LoadStatus status = ImageTools::LoadStatus::Unreadable;
    bool incomplete = false;
    std::optional<QString> text;
};
} // namespace

void FilePocket::convert(const QUrl &url, ImageType type, std::optional<double> quality)
{
    if (!isImage(url) || m_busyKeys.contains(key(url)))
        return;
    resetStatus();
    startConversion(url, type, quality);
}

// Leaves the status alone: in a batch, one job's message must outlive the
// start of the next.
void FilePocket::startConversion(const QUrl &url, ImageType type, std::optional<double> quality)
{
    const QString itemKey = key(url);
    if (!isImage(url) || m_busyKeys.contains(itemKey))
        return;
    if (const auto error = m_shared->staging.prepare()) {
        m_batch.reset();
        setStatus(*error);
        return;
    }
    setBusy(itemKey, true);
    const QString ext = type == ImageType::JPEG ? QStringLiteral("jpeg") : QStringLiteral("png");
    const QString target = m_shared->staging.newFilePath(ext);
    const bool jpeg = type == ImageType::JPEG;

    QtConcurrent::run(QThreadPool::globalInstance(),
                      [shared = m_shared, url, target, jpeg, quality] {
                          Conversion result;
                          result.oldSize = fileSize(url);
                          std::optional<QSemaphoreReleaser> slot;
                          ImageTools::Loaded loaded = shared->load(url.toLocalFile(), slot);
                          result.status = loaded.status;
                          // A picture the decoder had to fill in would replace
                          // the item with something its owner never made.
                          result.incomplete = loaded.incomplete;
                          if (loaded.status != ImageTools::LoadStatus::Ok || loaded.incomplete)
                              return result;
                          auto redrawn = ImageTools::normalized(std::move(loaded.image), jpeg);
                          result.ok = redrawn
                              && ImageTools::write(std::move(*redrawn), target, jpeg ? "jpeg" : "png",
                                                   jpeg ? quality : std::nullopt, &shared->stopping);
                          return result;
                      })
        .then(this, [this, itemKey, target, ext](const Conversion &result) {
            setBusy(itemKey, false);
            if (!result.ok) {
                if (result.status == ImageTools::LoadStatus::Ok && !result.incomplete)
                    qCInfo(lcPocket) << "could not write the converted picture" << target;
                const bool inBatch = m_batch && m_batch->keys.contains(itemKey);
                conversionEnded(itemKey, failureReason(result.status, result.incomplete));
                if (inBatch)
                    return;
                if (result.incomplete)
                    setStatus(incompleteText());
                else if (const auto text = loadFailureText(result.status))
                    setStatus(*text);
                return;
            }
            conversionEnded(itemKey, QString());
            const auto it = std::find_if(m_items.begin(), m_items.end(),
                                         [&](const QUrl &item) { return key(item) == itemKey; });
            if (it == m_items.end())
                return;
            deleteIfStaged(*it);
            const QUrl converted = QUrl::fromLocalFile(target);
            *it = converted;
            emit itemsChanged();
            m_compressionNotes.insert(key(converted), savingsNote(result.oldSize, fileSize(converted), ext));
            emit compressionNotesChanged();
        });
}

void FilePocket::compressAll()
{
    resetStatus();
    Batch batch;
    const QList<QUrl> snapshot = m_items;
    for (const QUrl &url : snapshot) {
        if (isImage(url) && !m_busyKeys.contains(key(url)))
            batch.keys.append(key(url));
    }
    batch.total = int(batch.keys.size());
    if (batch.keys.isEmpty())
        return;
    m_batch = batch;
    for (const QUrl &url : snapshot) {
        if (m_batch && m_batch->keys.contains(key(url)))
            startConversion(url, ImageType::JPEG, 0.78);
    }
}

// Called as each conversion ends (reason empty when it worked): once the
// last picture of a Compress All is done, one message names every picture
// that was not compressed and why.
void FilePocket::conversionEnded(const QString &itemKey, const QString &reason)
{
    if (!m_batch || !m_batch->keys.contains(itemKey))
        return;
    m_batch->keys.removeAll(itemKey);
    if (!reason.isEmpty()) {
        const QUrl url = QUrl(itemKey);
        m_batch->failures.append(QStringLiteral("\u201c%1\u201d %2").arg(displayName(url), reason));
    }
    if (!m_batch->keys.isEmpty())
        return;
    const Batch done = *m_batch;
    m_batch.reset();
    if (done.failures.isEmpty())
        return;
    const QString counted = done.failures.size() == 1
                                ? QStringLiteral("1 of %1 pictures was not compressed: ").arg(done.total)
                                : QStringLiteral("%1 of %2 pictures were not compressed: ")
                                      .arg(done.failures.size())
                                      .arg(done.total);
    setStatus(counted + done.failures.join(QStringLiteral("; ")) + u'.');
}

qint64 FilePocket::fileSize(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    return info.exists() ? info.size() : 0;
}

QString FilePocket::formattedSize(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1'000'000)
        return QStringLiteral("%1 KB").arg(std::llround(bytes / 1e3));
    if (bytes < 1'000'000'000)
        return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 2);
}

QString FilePocket::savingsNote(qint64 oldSize, qint64 newSize, const QString &ext)
{
    if (oldSize < 1)
        return ext.toUpper() + QStringLiteral(" \u00b7 ") + formattedSize(newSize);
    const long long percent = std::llround(double(newSize - oldSize) / double(oldSize) * 100.0);
    return formattedSize(oldSize) + QStringLiteral(" \u2192 ") + formattedSize(newSize)
        + QStringLiteral(" (%1%)").arg(percent);
}

void FilePocket::recognizeText(const QUrl &url)
{
    const QString itemKey = key(url);
    if (!isImage(url) || m_busyKeys.contains(itemKey))
        return;
    setBusy(itemKey, true);
    ++m_recognitions;
    resetStatus();
    QtConcurrent::run(QThreadPool::globalInstance(),
                      [shared = m_shared, path = url.toLocalFile()] {
                          Recognition result;
                          std::optional<QSemaphoreReleaser> slot;
                          ImageTools::Loaded loaded = shared->load(path, slot);
                          result.status = loaded.status;
                          result.incomplete = loaded.incomplete;
                          if (loaded.status != ImageTools::LoadStatus::Ok)
                              return result;
                          const QStringList lines = shared->recognizer.recognize(std::move(loaded.image));
                          if (!lines.isEmpty())
                              result.text = lines.join(u'\n');
                          return result;
                      })
        .then(this, [this, itemKey](const Recognition &result) {
            setBusy(itemKey, false);
            if (const auto text = loadFailureText(result.status))
                setStatus(*text);
            else if (result.incomplete)
                setStatus(QStringLiteral("This picture is incomplete: the file ends early or is damaged in places. "
                                         "Text was read from what is there."));
            const std::optional<QString> &text = result.text;
            // An idle engine would hold its model in memory for nothing.
            // Ending it and trimming take a while: not on this thread.
            if (--m_recognitions == 0)
                QThreadPool::globalInstance()->start([shared = m_shared] { shared->recognizer.releaseIdle(); });
            if (!text)
                return;
            auto *data = new QMimeData;
            data->setText(*text);
            m_clipboard.setMimeData(data);
            setCopiedKey(itemKey);
            Timer *timer = m_clock.createTimer().release();
            timer->setParent(this);
            connect(timer, &Timer::fired, this, [this, timer, itemKey] {
                if (m_copiedKey == itemKey)
                    setCopiedKey(QString());
                timer->deleteLater();
            });
            timer->start(copiedDuration, false);
        });
}

int FilePocket::loadedTextEngines() const
{
    return m_shared->recognizer.loadedEngines();
}

void FilePocket::share(const QUrl &url)
{
    const QString itemKey = key(url);
    if (m_sharingKey == itemKey || std::none_of(m_items.cbegin(), m_items.cend(), [&](const QUrl &item) { return key(item) == itemKey; }))
        return;
    m_sharingKey = itemKey;
    emit sharingKeyChanged();
}

void FilePocket::dismissShare()
{
    if (m_sharingKey.isEmpty())
        return;
    m_sharingKey.clear();
    emit sharingKeyChanged();
}

void FilePocket::copyItem(const QUrl &url)
{
    auto *data = new QMimeData;
    data->setUrls({url});
    if (url.isLocalFile()) {
        data->setData(copiedFilesType, "copy\n" + url.toEncoded());
        data->setText(url.toLocalFile());
    } else {
        data->setText(url.toString());
    }
    m_clipboard.setMimeData(data);
    dismissShare();
}

void FilePocket::openWith(const QUrl &url)
{
    m_files.openWith(url);
    dismissShare();
}

void FilePocket::reveal(const QUrl &url)
{
    if (url.isLocalFile())
        m_files.reveal(url);
    else
        m_workspace.open(url);
}

QVariantMap FilePocket::dragData(const QUrl &url) const
{
    return {{QStringLiteral("text/uri-list"), QString::fromLatin1(url.toEncoded() + "\r\n")},
            {QStringLiteral("text/plain"), url.isLocalFile() ? url.toLocalFile() : url.toString()}};
}

QString FilePocket::icon(const QUrl &url) const
{
    if (!url.isLocalFile())
        return QString();
    const QString name = m_files.fileIconName(url.toLocalFile());
    return name.isEmpty() ? QString() : QStringLiteral("image://pocketicon/") + name;
}

QString FilePocket::iconSymbol(const QUrl &url) const
{
    if (!url.isLocalFile())
        return QStringLiteral("link");
    return isImage(url) ? QStringLiteral("photo") : QStringLiteral("doc");
}

QString FilePocket::displayName(const QUrl &url) const
{
    QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName()
                   : url.host().isEmpty() ? url.toString()
                                          : url.host();
    // A row shows one line: a break would hide the rest of the name.
    // (\v: any vertical space, from a line feed to the Unicode separators.)
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\v"));
    return name.replace(lineBreak, QStringLiteral("\u23ce"));
}

QStringList FilePocket::dropTypes()
{
    return QStringList{QStringLiteral("text/uri-list"), copiedFilesType} + ItemProvider::imageMimeTypes();
}
