#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>

class QAbstractItemModel;
class QVBoxLayout;

// One row of a ModelRows column: a widget built once for its row and
// updated in place by refresh().
class ModelRow : public QWidget
{
    Q_OBJECT

public:
    explicit ModelRow(const QPersistentModelIndex &index, QWidget *parent = nullptr);

    // The row it shows now: rows above it may have come or gone.
    int row() const { return m_index.row(); }
    // The model's index of that row, for reading its data.
    QModelIndex index() const { return m_index; }
    // Shows the row's data again.
    virtual void refresh() = 0;

private:
    QPersistentModelIndex m_index;
};

// A column holding one widget per row of a list model, in the model's order,
// following rows inserted, removed, moved or changed and a reset. A row's
// widget is built when the row appears and refreshed when its data changes;
// only the rows that come or go are built or removed, so the others keep
// their focus and what is being typed in them. A removed row's widget is
// deleted once control returns to the event loop: it may be removed by a
// click on one of its own buttons. The keyboard in a row that goes moves to
// the row that takes its place as a whole (a row's focus proxy, when set),
// never onto that row's first control. A placeholder, when set, stands below the
// rows and shows while the model has none.
class ModelRows : public QWidget
{
    Q_OBJECT

public:
    using Factory = std::function<ModelRow *(const QPersistentModelIndex &)>;

    ModelRows(const QAbstractItemModel &model, Factory make, int spacing, QWidget *parent = nullptr);

    // Refreshes every row, for a change that is not in the model's data.
    void refreshAll();
    // Takes `placeholder` and shows it while there are no rows.
    void setPlaceholder(QWidget *placeholder);

private:
    void insert(int first, int last);
    void remove(int first, int last);
    void move(int start, int end, int destination);
    void refresh(int first, int last);
    void rebuild();
    void place();
    void showPlaceholder();

    const QAbstractItemModel &m_model;
    Factory m_make;
    QVBoxLayout *m_column;
    QList<ModelRow *> m_rows;
    QWidget *m_placeholder = nullptr;
};
