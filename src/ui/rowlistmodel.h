#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// What QML reads of every row list: the number of rows.
class CountedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();
};

// A list model over rows that a model publishes as a whole list. setRows()
// turns each new list into the least the views must redo: a row whose key
// went is removed, a new key is inserted where it stands, a key that moved
// is moved, and a row that changed in place (a new volume, a picture
// converted to another file) reports a change of data, so its delegate and
// whatever the user is doing with it (a slider held, a drag) live on. A key
// is the row's identity: a row that stays must keep its key.
template <typename Row>
class RowListModel : public CountedListModel
{
public:
    using CountedListModel::CountedListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }

protected:
    // Rows are told apart by key(row); two rows of one list never share one.
    virtual QString key(const Row &row) const = 0;

    const Row *rowAt(const QModelIndex &index) const
    {
        if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
            return nullptr;
        return &m_rows.at(index.row());
    }

    void setRows(const QList<Row> &next)
    {
        const qsizetype before = m_rows.size();
        QSet<QString> nextKeys;
        for (const Row &row : next)
            nextKeys.insert(key(row));
        if (nextKeys.size() != next.size() || !uniqueKeys()) {
            // Keys shared within one list: nothing to follow row by row.
            beginResetModel();
            m_rows = next;
            endResetModel();
        } else {
            for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
                if (nextKeys.contains(key(m_rows.at(i))))
                    continue;
                beginRemoveRows({}, int(i), int(i));
                m_rows.removeAt(i);
                endRemoveRows();
            }
            // Every row left is in next: place each row of next in turn.
            for (qsizetype i = 0; i < next.size(); ++i) {
                const QString wanted = key(next.at(i));
                if (i < m_rows.size() && key(m_rows.at(i)) == wanted)
                    continue;
                qsizetype from = i + 1;
                while (from < m_rows.size() && key(m_rows.at(from)) != wanted)
                    ++from;
                if (from < m_rows.size()) {
                    beginMoveRows({}, int(from), int(from), {}, int(i));
                    m_rows.move(from, i);
                    endMoveRows();
                } else {
                    beginInsertRows({}, int(i), int(i));
                    m_rows.insert(i, next.at(i));
                    endInsertRows();
                }
            }
            for (qsizetype i = 0; i < next.size(); ++i) {
                if (m_rows.at(i) == next.at(i))
                    continue;
                m_rows[i] = next.at(i);
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
        if (m_rows.size() != before)
            emit countChanged();
    }

private:
    bool uniqueKeys() const
    {
        QSet<QString> keys;
        for (const Row &row : m_rows)
            keys.insert(key(row));
        return keys.size() == m_rows.size();
    }

    QList<Row> m_rows;
};
