#include "pocketlistmodel.h"

#include "pocket/filepocket.h"

PocketListModel::PocketListModel(FilePocket &pocket, QObject *parent) : RowListModel(parent), m_pocket(pocket)
{
    sync();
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
    return FilePocket::key(row.item);
}

void PocketListModel::sync()
{
    const QVariantMap notes = m_pocket.compressionNotes();
    const QStringList busy = m_pocket.busyKeys();
    // What an item's file is called and looks like is looked up once.
    QHash<QString, const PocketItemRow *> known;
    for (const PocketItemRow &row : rows())
        known.insert(key(row), &row);
    QList<PocketItemRow> next;
    for (const QUrl &item : m_pocket.items()) {
        const QString itemKey = FilePocket::key(item);
        PocketItemRow row;
        if (const PocketItemRow *before = known.value(itemKey))
            row = *before;
        else
            row = {item, m_pocket.displayName(item), m_pocket.icon(item), m_pocket.iconSymbol(item),
                   m_pocket.isImage(item)};
        row.busy = busy.contains(itemKey);
        row.copied = m_pocket.copiedKey() == itemKey;
        row.sharing = m_pocket.sharingKey() == itemKey;
        const auto note = notes.constFind(itemKey);
        row.note = note == notes.cend() ? std::nullopt : std::optional(note->toString());
        next.append(row);
    }
    setRows(next);
}
