#pragma once

#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QList>
#include <QObject>
#include <QWidget>

#include <functional>

// The rows of a list model as widgets in a column: the widget of row i shows
// row i, and a placeholder stands in while there are no rows. Widgets are
// made once, as the rows first need them, and updated in place whenever the
// model changes; a widget without a row is hidden for the next one. No change
// ever deletes a row's widget, so a click on one of its buttons may change
// the model.
template <typename Row>
class RowPool
{
public:
    using Make = std::function<Row *()>;
    // Shows `index` in `row`.
    using Fill = std::function<void(Row &row, const QModelIndex &index)>;

    // `context` (the view holding the column) ends the pool's connections;
    // `placeholder` may be null.
    RowPool(const QAbstractItemModel &model, QBoxLayout &column, const QObject &context, QWidget *placeholder,
            Make make, Fill fill)
        : m_model(model)
        , m_column(column)
        , m_placeholder(placeholder)
        , m_make(std::move(make))
        , m_fill(std::move(fill))
    {
        const auto sync = [this] { this->sync(); };
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context, sync);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context, sync);
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context, sync);
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context, sync);
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context, sync);
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context, sync);
        this->sync();
    }
    RowPool(const RowPool &) = delete;
    RowPool &operator=(const RowPool &) = delete;

private:
    void sync()
    {
        const int count = m_model.rowCount();
        while (m_rows.size() < count) {
            m_rows.append(m_make());
            m_column.addWidget(m_rows.constLast());
        }
        for (int row = 0; row < m_rows.size(); ++row) {
            if (row < count)
                m_fill(*m_rows[row], m_model.index(row, 0));
            m_rows[row]->setVisible(row < count);
        }
        if (m_placeholder)
            m_placeholder->setVisible(count == 0);
    }

    const QAbstractItemModel &m_model;
    QBoxLayout &m_column;
    QWidget *m_placeholder;
    Make m_make;
    Fill m_fill;
    QList<Row *> m_rows;
};
