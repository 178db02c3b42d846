#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "displays/displaybrightness.h"

class DisplayManager;

// The display rows for the Screens tab. A new level updates its row in
// place, so a slider being dragged is never rebuilt under the pointer.
class DisplayListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, BadgeRole, BrightnessRole, IsBuiltinRole, LowRole, HighRole };

    explicit DisplayListModel(DisplayManager &manager, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

signals:
    void countChanged();

private:
    void sync();

    DisplayManager &m_manager;
    QList<DisplayBrightness> m_rows;
};
