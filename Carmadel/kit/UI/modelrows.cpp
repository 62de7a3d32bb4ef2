/*
 * Keeps m_rows and the layout in step with the model by turning each of its signals into the same
 * change on the widgets. Positions in m_rows are model rows, so every handler must leave the list
 * in the model's order. A reset goes through remove() and insert() too, and so does the first
 * filling, by way of rebuild().
 */
#include "modelrows.h"

#include "card.h"
#include "viewkit.h"

#include <QAbstractItemModel>
#include <QVBoxLayout>

ModelRow::ModelRow(const QPersistentModelIndex &index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
}

ModelRows::ModelRows(const QAbstractItemModel &model, Factory make, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_make(std::move(make))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(spacing);
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { insert(first, last); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { remove(first, last); });
    connect(&model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int destination) {
                move(start, end, destination);
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                refresh(topLeft.row(), bottomRight.row());
            });
    connect(&model, &QAbstractItemModel::modelReset, this, &ModelRows::rebuild);
    rebuild();
}

void ModelRows::refreshAll()
{
    refresh(0, int(m_rows.size()) - 1);
}

void ModelRows::setPlaceholder(QWidget *placeholder)
{
    m_placeholder = placeholder;
    // Added at the end of the column; insert() puts widgets at their row number, which keeps the
    // placeholder below them.
    m_column->addWidget(placeholder);
    showPlaceholder();
}

void ModelRows::insert(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        ModelRow *widget = m_make(QPersistentModelIndex(m_model.index(row, 0)));
        m_rows.insert(row, widget);
        m_column->insertWidget(row, widget);
        // Shown now, not once the event loop runs, like the placeholder it
        // replaces.
        widget->show();
        widget->refresh();
    }
    showPlaceholder();
}

void ModelRows::remove(int first, int last)
{
    // Focus and ring are read before anything is hidden, because hiding the focused widget makes
    // Qt pass the focus on.
    QWidget *focused = window()->focusWidget();
    const bool ring = focused && showsFocusRing(*focused);
    bool hadFocus = false;
    // From the last row up, so that taking one out does not shift the numbers of those still to
    // go.
    for (int row = last; row >= first; --row) {
        ModelRow *widget = m_rows.takeAt(row);
        hadFocus = hadFocus || (focused && (focused == widget || widget->isAncestorOf(focused)));
        m_column->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    showPlaceholder();
    // The keyboard that was in a row that went lands on the row that took
    // its place as a whole (or the one before it, or the placeholder), not on
    // the first control that follows it in the Tab order.
    if (!hadFocus)
        return;
    QWidget *landing = m_placeholder;
    // After the removal, `first` is the row that moved up. If the last of three rows went, `first`
    // is 2 but only rows 0 and 1 remain, so the minimum picks row 1.
    if (!m_rows.isEmpty())
        landing = m_rows.at(qMin(first, int(m_rows.size()) - 1));
    if (landing && ring)
        ViewKit::showFocus(landing);
    else if (landing)
        landing->setFocus(Qt::OtherFocusReason);
}

void ModelRows::move(int start, int end, int destination)
{
    const int count = end - start + 1;
    const QList<ModelRow *> moving = m_rows.mid(start, count);
    m_rows.remove(start, count);
    // The destination counts the rows as they stood before the move.
    const int to = destination > start ? destination - count : destination;
    for (int i = 0; i < count; ++i)
        m_rows.insert(to + i, moving.at(i));
    place();
}

void ModelRows::refresh(int first, int last)
{
    // With no rows, refreshAll() passes 0 to -1 and the loop does not run.
    for (int row = qMax(first, 0); row <= last && row < m_rows.size(); ++row)
        m_rows.at(row)->refresh();
}

void ModelRows::rebuild()
{
    // The model already holds its new rows here, so the number to remove comes from the widgets.
    if (!m_rows.isEmpty())
        remove(0, int(m_rows.size()) - 1);
    const int count = m_model.rowCount();
    if (count > 0)
        insert(0, count - 1);
}

void ModelRows::place()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        // This takes the widget out of the layout only; it stays alive and visible, and keeps its
        // focus and typed text.
        m_column->removeWidget(m_rows.at(row));
        m_column->insertWidget(row, m_rows.at(row));
    }
}

void ModelRows::showPlaceholder()
{
    if (m_placeholder)
        m_placeholder->setVisible(m_rows.isEmpty());
}
