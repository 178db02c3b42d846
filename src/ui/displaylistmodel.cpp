#include "displaylistmodel.h"

#include "displays/displaymanager.h"

DisplayListModel::DisplayListModel(DisplayManager &manager, QObject *parent)
    : QAbstractListModel(parent), m_manager(manager), m_rows(manager.displays())
{
    connect(&manager, &DisplayManager::displaysChanged, this, &DisplayListModel::sync);
}

int DisplayListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DisplayListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DisplayBrightness &row = m_rows.at(index.row());
    switch (role) {
    case IdRole: return row.id;
    case NameRole: return row.name;
    case BadgeRole: return row.badge;
    case BrightnessRole: return row.brightness;
    case IsBuiltinRole: return row.isBuiltin;
    case LowRole: return row.low;
    case HighRole: return row.high;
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
    const QList<DisplayBrightness> rows = m_manager.displays();
    bool sameRows = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows[i].id == m_rows[i].id;
    if (!sameRows) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = rows;
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}
