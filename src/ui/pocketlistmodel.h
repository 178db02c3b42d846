#pragma once

#include "rowlistmodel.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class FilePocket;

// One pocket item as the Pocket tab shows it.
struct PocketItemRow
{
    quint64 id = 0; // the item's, which outlives its file
    QUrl item;
    QString name;
    QString icon;
    QString iconSymbol;
    bool isImage = false;
    bool busy = false;
    bool copied = false;
    bool sharing = false;
    std::optional<QString> note;

    bool operator==(const PocketItemRow &) const = default;
};

// The Pocket tab's rows, one per item. A converted picture stays the row it
// was, with its new file: a drag that started from it carries on.
class PocketListModel : public RowListModel<PocketItemRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        NameRole,
        IconRole,
        IconSymbolRole,
        IsImageRole,
        BusyRole,
        CopiedRole,
        SharingRole,
        NoteRole
    };

    explicit PocketListModel(FilePocket &pocket, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString key(const PocketItemRow &row) const override;
    void sync();

    FilePocket &m_pocket;
};
