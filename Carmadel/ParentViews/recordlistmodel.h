#pragma once

#include <QAbstractListModel>
#include <QList>

// A list model with one row per record. New records keep the rows in place
// while their number stays (only the rows whose record changed report it),
// so that the widgets showing them are updated rather than rebuilt.
template <typename Record>
class RecordListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_records.size());
    }
    const Record &record(int row) const { return m_records.at(row); }

protected:
    // The record of `index`, or nothing outside the rows.
    const Record *recordAt(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() >= m_records.size())
            return nullptr;
        return &m_records[index.row()];
    }

    void setRecords(const QList<Record> &records)
    {
        if (records.size() != m_records.size()) {
            beginResetModel();
            m_records = records;
            endResetModel();
            return;
        }
        for (int row = 0; row < records.size(); ++row) {
            if (records[row] == m_records[row])
                continue;
            m_records[row] = records[row];
            Q_EMIT dataChanged(index(row), index(row));
        }
    }

private:
    QList<Record> m_records;
};
