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
// went is removed, a new key is inserted where it stands, and a row that
// changed in place (a new volume, a picture converted to another file)
// reports a change of data, so its delegate and whatever the user is doing
// with it (a slider held, a drag) live on.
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
        // One row less or more is what happens; the same number of rows
        // is the same rows, some of them changed (a converted picture has a
        // new key but stays the row it was).
        if (next.size() != m_rows.size()) {
            QSet<QString> nextKeys;
            for (const Row &row : next)
                nextKeys.insert(key(row));
            for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
                if (nextKeys.contains(key(m_rows.at(i))))
                    continue;
                beginRemoveRows({}, int(i), int(i));
                m_rows.removeAt(i);
                endRemoveRows();
            }
            QSet<QString> kept;
            for (const Row &row : std::as_const(m_rows))
                kept.insert(key(row));
            for (qsizetype i = 0; i < next.size(); ++i) {
                if (kept.contains(key(next.at(i))))
                    continue;
                const qsizetype at = std::min(i, m_rows.size());
                beginInsertRows({}, int(at), int(at));
                m_rows.insert(at, next.at(i));
                endInsertRows();
            }
        }
        if (m_rows.size() != next.size()) {
            // Keys shared within one list: nothing to follow row by row.
            beginResetModel();
            m_rows = next;
            endResetModel();
        } else {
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
    QList<Row> m_rows;
};
