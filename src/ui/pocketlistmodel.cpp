/*
 * Turns the file pocket's items into the Pocket tab's rows. Any of five pocket signals runs sync,
 * which rebuilds the whole list from the pocket's entries and passes it to setRows, keyed by item
 * id. An item's name, icon and image flag are reused from its previous row while its file stays
 * the same. The busy, copied, sharing and note fields are refreshed on every sync.
 */
#include "pocketlistmodel.h"

#include "pocket/filepocket.h"

PocketListModel::PocketListModel(FilePocket &pocket, QObject *parent) : RowListModel(parent), m_pocket(pocket)
{
    sync();
    // Each of these signals runs the same full sync, so any change of busy, copied, sharing or
    // note state refreshes the flags of every row.
    for (auto changed : {&FilePocket::itemsChanged, &FilePocket::busyKeysChanged, &FilePocket::copiedKeyChanged,
                         &FilePocket::sharingKeyChanged, &FilePocket::compressionNotesChanged})
        connect(&pocket, changed, this, &PocketListModel::sync);
}

QVariant PocketListModel::data(const QModelIndex &index, int role) const
{
    const PocketItemRow *row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case ItemRole: return row->item;
    case NameRole: return row->name;
    case IconRole: return row->icon;
    case IconSymbolRole: return row->iconSymbol;
    case IsImageRole: return row->isImage;
    case BusyRole: return row->busy;
    case CopiedRole: return row->copied;
    case SharingRole: return row->sharing;
    // Undefined in QML while there is none.
    case NoteRole: return row->note ? QVariant(*row->note) : QVariant();
    }
    return {};
}

QHash<int, QByteArray> PocketListModel::roleNames() const
{
    return {{ItemRole, "item"},         {NameRole, "displayName"}, {IconRole, "icon"},
            {IconSymbolRole, "iconSymbol"}, {IsImageRole, "isImage"},  {BusyRole, "busy"},
            {CopiedRole, "copied"},     {SharingRole, "sharing"},  {NoteRole, "note"}};
}

QString PocketListModel::key(const PocketItemRow &row) const
{
    // Keyed by the item id rather than its URL, so a picture converted to a new file keeps its
    // row.
    return QString::number(row.id);
}

void PocketListModel::sync()
{
    // What an item's file is called and looks like is looked up once a file.
    QHash<quint64, const PocketItemRow *> known;
    // These pointers into the current rows stay valid because the rows are not replaced until
    // setRows runs at the end.
    for (const PocketItemRow &row : rows())
        known.insert(row.id, &row);
    const QString copiedKey = m_pocket.copiedKey();
    const QString sharingKey = m_pocket.sharingKey();
    QList<PocketItemRow> next;
    for (const PocketItem &item : m_pocket.entries()) {
        const QString itemKey = FilePocket::key(item.url);
        PocketItemRow row;
        // A row is reused only when the same id still points at the same file; a new id or a
        // replaced file has its name, icon and image flag looked up afresh.
        if (const PocketItemRow *before = known.value(item.id); before && before->item == item.url)
            row = *before;
        else
            row = {item.id, item.url, m_pocket.displayName(item.url), m_pocket.icon(item.url),
                   m_pocket.iconSymbol(item.url), m_pocket.isImage(item.url)};
        row.busy = item.busy;
        // Both flags compare the key of this item's URL with the one key the pocket currently
        // marks as copied or as sharing.
        row.copied = copiedKey == itemKey;
        row.sharing = sharingKey == itemKey;
        row.note = item.note;
        next.append(row);
    }
    setRows(next);
}
