/*
 * Exposes the display manager's brightness rows to QML. The constructor loads the list once, then
 * each displaysChanged re-reads the whole list and passes it to setRows. setRows matches rows by
 * display id, so only rows that were added, removed, moved or changed are signalled.
 */
#include "displaylistmodel.h"

#include "displays/displaymanager.h"

DisplayListModel::DisplayListModel(DisplayManager &manager, QObject *parent) : RowListModel(parent), m_manager(manager)
{
    sync();
    connect(&manager, &DisplayManager::displaysChanged, this, &DisplayListModel::sync);
}

QVariant DisplayListModel::data(const QModelIndex &index, int role) const
{
    const DisplayBrightness *row = rowAt(index);
    // An index outside the current rows gives an invalid variant rather than a read past the end.
    if (!row)
        return {};
    switch (role) {
    case IdRole: return row->id;
    case NameRole: return row->name;
    case BadgeRole: return row->badge;
    case BrightnessRole: return row->brightness;
    case IsBuiltinRole: return row->isBuiltin;
    case LowRole: return row->low;
    case HighRole: return row->high;
    }
    return {};
}

QHash<int, QByteArray> DisplayListModel::roleNames() const
{
    return {{IdRole, "displayId"}, {NameRole, "name"}, {BadgeRole, "badge"},
            {BrightnessRole, "brightness"}, {IsBuiltinRole, "isBuiltin"}, {LowRole, "low"}, {HighRole, "high"}};
}

void DisplayListModel::sync()
{
    setRows(m_manager.displays());
}
