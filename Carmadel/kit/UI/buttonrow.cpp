#include "buttonrow.h"

#include "theme.h"

#include <QEvent>

ButtonRow::ButtonRow(ButtonRowGroup *group, QWidget *parent)
    : QWidget(parent)
    , m_group(group)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_group)
        m_group->m_rows.append(this);
}

ButtonRow::~ButtonRow()
{
    if (m_group)
        m_group->m_rows.removeOne(this);
}

ButtonRowGroup::~ButtonRowGroup()
{
    for (ButtonRow *row : std::as_const(m_rows))
        row->m_group = nullptr;
}

void ButtonRow::addButton(QWidget *button)
{
    m_buttons.append(button);
    button->setParent(this);
    button->setVisible(true);
    remeasure();
}

QList<QWidget *> ButtonRow::shownButtons() const
{
    QList<QWidget *> shown;
    for (QWidget *button : m_buttons) {
        if (button->isVisibleTo(this))
            shown.append(button);
    }
    return shown;
}

int ButtonRow::columnWidth(int width, int columns) const
{
    return (width - Theme::spacing * (columns - 1)) / columns;
}

int ButtonRow::columnsFitting(int width, int most) const
{
    int widest = 0;
    for (const QWidget *button : shownButtons())
        widest = qMax(widest, button->sizeHint().width());
    for (int columns = most; columns > 1; --columns) {
        if (columnWidth(width, columns) >= widest)
            return columns;
    }
    return 1;
}

int ButtonRow::columns(int width) const
{
    const int count = int(shownButtons().size());
    if (count == 0)
        return 1;
    // The columns of a group are as wide as its widest title needs, however
    // many buttons each row has.
    QList<const ButtonRow *> rows{this};
    if (m_group) {
        rows.clear();
        for (const ButtonRow *row : std::as_const(m_group->m_rows)) {
            if (!row->shownButtons().isEmpty())
                rows.append(row);
        }
    }
    int most = count;
    for (const ButtonRow *row : std::as_const(rows))
        most = qMax(most, int(row->shownButtons().size()));
    int columns = most;
    for (const ButtonRow *row : std::as_const(rows))
        columns = qMin(columns, row->columnsFitting(width, most));
    // As many lines as the columns make for the longest row, filled evenly:
    // five buttons in four columns stand as three and two, not four and one;
    // a shorter row of the group keeps the same columns.
    const int lines = (most + columns - 1) / columns;
    return qMin(count, (most + lines - 1) / lines);
}

int ButtonRow::heightOf(const QWidget *button, int width) const
{
    return button->hasHeightForWidth() ? button->heightForWidth(width) : button->sizeHint().height();
}

QSize ButtonRow::sizeHint() const
{
    const QList<QWidget *> buttons = shownButtons();
    int width = Theme::spacing * int(qMax<qsizetype>(0, buttons.size() - 1));
    int height = 0;
    for (const QWidget *button : buttons) {
        width += button->sizeHint().width();
        height = qMax(height, button->sizeHint().height());
    }
    return {width, height};
}

QSize ButtonRow::minimumSizeHint() const
{
    // The height is that of one line: the height the row needs at a width
    // comes from heightForWidth(), and a minimum of the buttons stacked at
    // their narrowest would make a scrolling page taller than what it shows.
    int width = 0;
    int height = 0;
    for (const QWidget *button : shownButtons()) {
        width = qMax(width, button->minimumSizeHint().width());
        height = qMax(height, button->sizeHint().height());
    }
    return {width, height};
}

int ButtonRow::heightForWidth(int width) const
{
    const QList<QWidget *> buttons = shownButtons();
    if (buttons.isEmpty())
        return 0;
    const int perRow = columns(width);
    const int cell = columnWidth(width, perRow);
    int height = 0;
    for (qsizetype first = 0; first < buttons.size(); first += perRow) {
        int line = 0;
        for (qsizetype i = first; i < qMin(buttons.size(), first + perRow); ++i)
            line = qMax(line, heightOf(buttons[i], cell));
        height += line + (first > 0 ? Theme::spacing : 0);
    }
    return height;
}

void ButtonRow::placeButtons()
{
    const QList<QWidget *> buttons = shownButtons();
    if (buttons.isEmpty())
        return;
    const int perRow = columns(width());
    const int cell = columnWidth(width(), perRow);
    int y = 0;
    for (qsizetype first = 0; first < buttons.size(); first += perRow) {
        const qsizetype end = qMin(buttons.size(), first + perRow);
        int line = 0;
        for (qsizetype i = first; i < end; ++i)
            line = qMax(line, heightOf(buttons[i], cell));
        // The last column takes what the division leaves over, so a full
        // line ends at the row's edge.
        for (qsizetype i = first; i < end; ++i) {
            const int column = int(i - first);
            const int x = column * (cell + Theme::spacing);
            const int w = column == perRow - 1 ? width() - x : cell;
            buttons[i]->setGeometry(x, y, w, line);
        }
        y += line + Theme::spacing;
    }
}

void ButtonRow::remeasure()
{
    updateGeometry();
    placeButtons();
    if (!m_group)
        return;
    for (ButtonRow *row : std::as_const(m_group->m_rows)) {
        if (row != this) {
            row->updateGeometry();
            row->placeButtons();
        }
    }
}

void ButtonRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

bool ButtonRow::event(QEvent *event)
{
    // A button's new text, or a button shown or hidden, changes what the
    // rows need.
    if (event->type() == QEvent::LayoutRequest)
        remeasure();
    return QWidget::event(event);
}
