#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <utility>

// A list model of records that carry an id (an `id` member, or a
// `recordId(record)` found beside the record's type), one row per record, for views
// that keep a widget per row. Every change reaches the view as the rows it
// touches: an edit changes one row, and a new list (a reload) keeps the rows
// of the records that stay, moving them where the new list has them, so that
// their widgets keep what they hold (focus, text being typed). Records may
// share an id; such rows are matched in order.
template <typename T>
class RecordListModel : public QAbstractListModel
{
public:
    // The whole record of a row.
    static constexpr int recordRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_records.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != recordRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        return QVariant::fromValue(m_records.at(index.row()));
    }

    const QList<T> &records() const { return m_records; }
    const T &record(int row) const { return m_records.at(row); }

    void append(const T &record)
    {
        const int row = int(m_records.size());
        beginInsertRows({}, row, row);
        m_records.append(record);
        endInsertRows();
    }

    // Removes every row whose record has `id`.
    void removeId(const QString &id)
    {
        for (int row = int(m_records.size()) - 1; row >= 0; --row) {
            if (idOf(m_records.at(row)) != id)
                continue;
            beginRemoveRows({}, row, row);
            m_records.removeAt(row);
            endRemoveRows();
        }
    }

    // Changes the record of `row` through `edit(T &)`; a row that does not
    // exist is left alone, and an edit that changes nothing tells no one.
    template <typename Edit>
    void change(int row, Edit &&edit)
    {
        if (row < 0 || row >= m_records.size())
            return;
        T record = m_records.at(row);
        std::forward<Edit>(edit)(record);
        set(row, std::move(record));
    }

    // Makes the rows `records`, in their order.
    void replace(const QList<T> &records)
    {
        for (int row = 0; row < records.size(); ++row) {
            const int found = find(idOf(records.at(row)), row);
            if (found < 0) {
                beginInsertRows({}, row, row);
                m_records.insert(row, records.at(row));
                endInsertRows();
                continue;
            }
            if (found != row) {
                beginMoveRows({}, found, found, {}, row);
                m_records.move(found, row);
                endMoveRows();
            }
            set(row, records.at(row));
        }
        // What is left after them had no place in the new list.
        if (m_records.size() > records.size()) {
            beginRemoveRows({}, int(records.size()), int(m_records.size()) - 1);
            m_records.resize(records.size());
            endRemoveRows();
        }
    }

protected:
    // The record of `index`, or nothing outside the rows.
    const T *recordAt(const QModelIndex &index) const
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return nullptr;
        return &m_records.at(index.row());
    }

private:
    static QString idOf(const T &record)
    {
        if constexpr (requires { record.id; })
            return record.id;
        else
            return recordId(record);
    }

    int find(const QString &id, int from) const
    {
        for (int row = from; row < m_records.size(); ++row) {
            if (idOf(m_records.at(row)) == id)
                return row;
        }
        return -1;
    }

    void set(int row, T record)
    {
        if (m_records.at(row) == record)
            return;
        m_records[row] = std::move(record);
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    }

    QList<T> m_records;
};
