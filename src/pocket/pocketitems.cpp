/*
 * Holds the pocket's items in order and the marks shown on them. Each append takes the next id, so
 * ids only grow and one that left is never handed out again. Every removal, single or all, goes
 * through forget(), which clears the copied and sharing marks that pointed at a gone item and
 * emits notesChanged and busyChanged only when a gone item carried a note or was busy. Every
 * change emits itemsChanged, so the view can rely on that one signal for the list itself.
 */
#include "pocketitems.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

// Judged from the file name alone, never the bytes: "a.png" gives image/png first and counts,
// while an address that is not a local file never does.
bool PocketItem::isImage(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    // Built once and shared by every call.
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QFileInfo(url.toLocalFile()).fileName());
    return !types.isEmpty() && types.first().name().startsWith(QLatin1String("image/"));
}

QString PocketItem::displayName(const QUrl &url)
{
    // A local file shows its file name, a web address its host, and one with no host (a mailto:
    // link, say) its whole text.
    QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName()
                   : url.host().isEmpty() ? url.toString()
                                          : url.host();
    // A row shows one line: a break would hide the rest of the name.
    // (\v: any vertical space, from a line feed to the Unicode separators.)
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\v"));
    // A CR LF pair matches the first alternative, so it becomes one symbol rather than two.
    return name.replace(lineBreak, QStringLiteral("\u23ce"));
}

const PocketItem *PocketItems::find(quint64 id) const
{
    // A linear scan that returns the first match.
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [id](const PocketItem &item) { return item.id == id; });
    return it == m_items.cend() ? nullptr : &*it;
}

const PocketItem *PocketItems::find(const QUrl &url) const
{
    // Addresses are compared by their fully encoded form, so two spellings that encode alike count
    // as the same item.
    const QString wanted = PocketItem::key(url);
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(),
                                 [&](const PocketItem &item) { return PocketItem::key(item.url) == wanted; });
    return it == m_items.cend() ? nullptr : &*it;
}

PocketItem *PocketItems::at(quint64 id)
{
    // The object is non-const here, so casting the const lookup's result back is allowed.
    return const_cast<PocketItem *>(std::as_const(*this).find(id));
}

quint64 PocketItems::append(const QUrl &url, const std::optional<OwnPicture> &own)
{
    const quint64 id = m_nextId++;
    m_items.append({id, url, own});
    emit itemsChanged();
    return id;
}

std::optional<PocketItem> PocketItems::remove(quint64 id)
{
    const PocketItem *item = find(id);
    if (!item)
        return std::nullopt;
    // Copied before removeIf, because item points into m_items and is gone once the list changes.
    const PocketItem gone = *item;
    m_items.removeIf([id](const PocketItem &i) { return i.id == id; });
    forget({gone});
    emit itemsChanged();
    return gone;
}

QList<PocketItem> PocketItems::clear()
{
    // Takes the list and leaves it empty in one step.
    const QList<PocketItem> gone = std::exchange(m_items, {});
    forget(gone);
    emit itemsChanged();
    return gone;
}

void PocketItems::forget(const QList<PocketItem> &gone)
{
    // An unset mark never counts as gone.
    const auto went = [&](std::optional<quint64> id) {
        return id && std::any_of(gone.cbegin(), gone.cend(), [&](const PocketItem &item) { return item.id == *id; });
    };
    if (went(m_copied))
        setCopied(std::nullopt);
    if (went(m_sharing))
        setSharing(std::nullopt);
    const bool noted = std::any_of(gone.cbegin(), gone.cend(), [](const PocketItem &item) { return item.note.has_value(); });
    const bool busy = std::any_of(gone.cbegin(), gone.cend(), [](const PocketItem &item) { return item.busy; });
    if (noted)
        emit notesChanged();
    if (busy)
        emit busyChanged();
}

void PocketItems::replaceFile(quint64 id, const QUrl &url, const std::optional<OwnPicture> &own, const QString &note)
{
    PocketItem *item = at(id);
    if (!item)
        return;
    item->url = url;
    item->own = own;
    item->note = note;
    emit itemsChanged();
    // Both signals are emitted on every call, even when the note is unchanged.
    emit notesChanged();
}

void PocketItems::setBusy(quint64 id, bool busy)
{
    PocketItem *item = at(id);
    if (!item)
        return;
    // Emitted even when the flag already had this value.
    item->busy = busy;
    emit busyChanged();
}

void PocketItems::setCopied(std::optional<quint64> id)
{
    // Unlike setSharing, this emits on every call, even for the same id.
    m_copied = id;
    emit copiedChanged();
}

void PocketItems::setSharing(std::optional<quint64> id)
{
    if (m_sharing == id)
        return;
    m_sharing = id;
    emit sharingChanged();
}
