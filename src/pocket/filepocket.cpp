/*
 * Front of the pocket: one PocketShared is made here and handed, with the item list and status, to
 * conversions, actions and intake, whose change signals become the pocket's own. Methods given an
 * address look the item up and pass its id to the part that does the work; the destructor stops
 * every kind of background work before it deletes staged copies nobody claimed.
 */
#include "filepocket.h"

#include "platform/filedesk.h"
#include "pocketshared.h"

#include <QMutexLocker>

// Members initialize in declaration order, so m_shared exists before m_status and the three
// workers take from it.
FilePocket::FilePocket(Clipboard &clipboard, FileDesk &files, Workspace &workspace, Clock &clock, uid_t owner,
                       QString pasteHint, QObject *parent)
    : QObject(parent),
      m_shared(std::make_shared<PocketShared>(files.temporaryDirectory(), owner)),
      m_status(m_shared->staging),
      m_pasteHint(std::move(pasteHint)),
      m_conversions(m_shared, m_items, m_status),
      m_actions(m_shared, m_items, m_status, clipboard, files, workspace, clock),
      m_intake(m_shared, m_items, m_status, clipboard)
{
    connect(&m_items, &PocketItems::itemsChanged, this, &FilePocket::itemsChanged);
    connect(&m_items, &PocketItems::notesChanged, this, &FilePocket::compressionNotesChanged);
    connect(&m_items, &PocketItems::busyChanged, this, &FilePocket::busyKeysChanged);
    connect(&m_items, &PocketItems::copiedChanged, this, &FilePocket::copiedKeyChanged);
    connect(&m_items, &PocketItems::sharingChanged, this, &FilePocket::sharingKeyChanged);
    connect(&m_status, &PocketStatus::changed, this, &FilePocket::statusTextChanged);
}

FilePocket::~FilePocket()
{
    // Running copies, decodes, encodes and recognitions end now: nothing
    // waits on a picture at quit.
    m_shared->stopping = true;
    m_conversions.stopAll();
    m_intake.cancelAll();
    m_shared->decoder.stop();
    m_shared->recognizer.stop();
    // Waits only after everything was told to stop, so the wait is short.
    m_intake.pool().waitForDone();
    // The unclaimed list is guarded by this lock.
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

bool FilePocket::isStaged(const QUrl &url) const
{
    // A non-local address is never staged, and staging is not asked.
    return url.isLocalFile() && m_shared->staging.isStaged(url.toLocalFile());
}

QList<QUrl> FilePocket::items() const
{
    QList<QUrl> urls;
    for (const PocketItem &item : m_items.list())
        urls.append(item.url);
    return urls;
}

int FilePocket::imageCount() const
{
    // Counts by address type, whatever state the item is in.
    return int(std::count_if(m_items.list().cbegin(), m_items.list().cend(),
                             [](const PocketItem &item) { return PocketItem::isImage(item.url); }));
}

QVariantMap FilePocket::compressionNotes() const
{
    QVariantMap notes;
    for (const PocketItem &item : m_items.list()) {
        // Items without a note are left out; the map is keyed by address.
        if (item.note)
            notes.insert(key(item.url), *item.note);
    }
    return notes;
}

QStringList FilePocket::busyKeys() const
{
    QStringList keys;
    for (const PocketItem &item : m_items.list()) {
        if (item.busy)
            keys.append(key(item.url));
    }
    return keys;
}

QString FilePocket::keyOf(std::optional<quint64> id) const
{
    // Empty when there is no id or the item is gone.
    const PocketItem *item = id ? m_items.find(*id) : nullptr;
    return item ? key(item->url) : QString();
}

QString FilePocket::copiedKey() const
{
    return keyOf(m_items.copied());
}

QString FilePocket::sharingKey() const
{
    return keyOf(m_items.sharing());
}

void FilePocket::clear()
{
    // clear() hands back the removed items: each has its conversion cancelled and its staged copy
    // deleted, while files outside staging stay.
    for (const PocketItem &item : m_items.clear()) {
        m_conversions.cancel(item.id);
        if (item.url.isLocalFile())
            m_shared->staging.removeIfStaged(item.url.toLocalFile());
    }
    m_intake.cancelAll();
}

void FilePocket::remove(const QUrl &url)
{
    // The staged copy goes even when the address is no longer an item.
    if (url.isLocalFile())
        m_shared->staging.removeIfStaged(url.toLocalFile());
    if (const PocketItem *item = m_items.find(url)) {
        // The id is taken first: the item pointer must not be used after remove().
        const quint64 id = item->id;
        m_conversions.cancel(id);
        m_items.remove(id);
    }
    // An address still being copied in is cancelled too.
    m_intake.cancel(url);
}

void FilePocket::convert(const QUrl &url, ImageType type, std::optional<double> quality)
{
    // Only JPEG or PNG: false here means PNG, and quality goes as given.
    if (const PocketItem *item = m_items.find(url))
        m_conversions.convert(item->id, type == ImageType::JPEG, quality);
}

void FilePocket::recognizeText(const QUrl &url)
{
    if (const PocketItem *item = m_items.find(url))
        m_actions.recognizeText(item->id);
}

void FilePocket::share(const QUrl &url)
{
    if (const PocketItem *item = m_items.find(url))
        m_actions.share(item->id);
}

QStringList FilePocket::dropTypes()
{
    // Address lists come first, then the picture types.
    return QStringList{QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")}
        + ItemProvider::imageMimeTypes();
}
