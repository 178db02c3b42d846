#pragma once

#include "displays/displaybrightness.h"
#include "rowlistmodel.h"

#include <QtQml/qqmlregistration.h>

class DisplayManager;

// The display rows for the Screens tab, one per display. A new level updates
// its row in place, and a display that comes or goes is inserted or removed
// alone, so a slider being dragged is never rebuilt under the pointer.
class DisplayListModel : public RowListModel<DisplayBrightness>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, BadgeRole, BrightnessRole, IsBuiltinRole, LowRole, HighRole };

    explicit DisplayListModel(DisplayManager &manager, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString key(const DisplayBrightness &row) const override { return QString::number(row.id); }
    void sync();

    DisplayManager &m_manager;
};
