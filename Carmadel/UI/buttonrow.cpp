/*
 * Lays out buttons without a QLayout, choosing between one line and a stack by the same test in
 * heightForWidth() and placeButtons(), so that the height promised to the parent layout matches
 * the placement. Both work from the buttons that are not hidden, and both take their line widths
 * from widthsSideBySide(). Placement runs again when a button is added, when the row is resized
 * and when a layout request arrives.
 */
#include "buttonrow.h"

#include "theme.h"

#include <QEvent>

ButtonRow::ButtonRow(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag in the policy, a parent layout would not ask for heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ButtonRow::addButton(QWidget *button)
{
    m_buttons.append(button);
    button->setParent(this);
    // setParent() hides a widget, so the button has to be shown again explicitly.
    button->setVisible(true);
    updateGeometry();
    placeButtons();
}

QList<QWidget *> ButtonRow::shownButtons() const
{
    QList<QWidget *> shown;
    for (QWidget *button : m_buttons) {
        // Asks whether the button would show if the row did. Plain isVisible() is false for all of
        // them until the row is on screen, and the first size hints would be empty.
        if (button->isVisibleTo(this))
            shown.append(button);
    }
    return shown;
}

bool ButtonRow::fitsOneRow(int width) const
{
    const QList<QWidget *> buttons = shownButtons();
    // With no buttons the count of gaps would be -1, hence the lower bound of zero.
    int needed = Theme::spacing * int(qMax<qsizetype>(0, buttons.size() - 1));
    for (const QWidget *button : buttons)
        needed += button->sizeHint().width();
    return needed <= width;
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
        // The widest single button, not the sum: stacked, the row can be as narrow as that.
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
    int height = 0;
    if (fitsOneRow(width)) {
        const QList<int> widths = widthsSideBySide(buttons, width);
        for (qsizetype i = 0; i < buttons.size(); ++i)
            height = qMax(height, heightOf(buttons[i], widths[i]));
        return height;
    }
    for (const QWidget *button : buttons)
        height += heightOf(button, width);
    // Gaps stand only between the buttons, as in placeButtons(): three buttons of 48 need 144 and
    // two gaps.
    return height + Theme::spacing * int(buttons.size() - 1);
}

// Call it only when fitsOneRow() holds for the same width; the room left then covers what the open
// buttons ask for. With 300 left after the gaps and buttons asking for 150, 60 and 60, the first
// share is 100. The first button keeps 150, the other two share the remaining 150, and the result
// is 150, 75, 75.
QList<int> ButtonRow::widthsSideBySide(const QList<QWidget *> &buttons, int width) const
{
    // Even shares, except that a button wider than its share on one line
    // keeps that width and the others share the rest.
    const int count = int(buttons.size());
    // Zero marks a button that is still open, without a width of its own.
    QList<int> widths(count, 0);
    int room = width - Theme::spacing * (count - 1);
    int open = count;
    // Fixing a wide button shrinks the share of the others, which may make another one too wide,
    // so the pass repeats until nothing changes. Each repeat has fixed at least one button, so the
    // loop ends.
    for (bool settled = false; !settled && open > 0;) {
        settled = true;
        const int share = room / open;
        for (int i = 0; i < count; ++i) {
            const int wanted = buttons[i]->sizeHint().width();
            if (widths[i] == 0 && wanted > share) {
                widths[i] = wanted;
                room -= wanted;
                --open;
                settled = false;
            }
        }
    }
    // What the division leaves over goes to the last open button.
    const int share = open > 0 ? room / open : 0;
    for (int i = 0, left = open; i < count; ++i) {
        // Three open buttons in a room of 100 get 33, 33 and 34, so the line ends exactly at the
        // right edge.
        if (widths[i] == 0)
            widths[i] = --left == 0 ? room - share * (open - 1) : share;
    }
    return widths;
}

void ButtonRow::placeButtons()
{
    const QList<QWidget *> buttons = shownButtons();
    if (buttons.isEmpty())
        return;
    if (fitsOneRow(width())) {
        const QList<int> widths = widthsSideBySide(buttons, width());
        int x = 0;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            // On one line each button takes the row's whole height, even if it needs less.
            buttons[i]->setGeometry(x, 0, widths[i], height());
            x += widths[i] + Theme::spacing;
        }
        return;
    }
    int y = 0;
    for (QWidget *button : buttons) {
        const int h = heightOf(button, width());
        button->setGeometry(0, y, width(), h);
        y += h + Theme::spacing;
    }
}

void ButtonRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

bool ButtonRow::event(QEvent *event)
{
    // A button's new text changes what the row needs.
    if (event->type() == QEvent::LayoutRequest) {
        // The parent layout may answer with the same size, and then no resize event follows; the
        // buttons are therefore placed here as well.
        updateGeometry();
        placeButtons();
    }
    return QWidget::event(event);
}
