#include "buttonrow.h"

#include "theme.h"

#include <QBoxLayout>

ButtonRow::ButtonRow(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(Theme::spacing);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ButtonRow::addButton(QWidget *button)
{
    m_buttons.append(button);
    m_layout->addWidget(button, 1);
    updateGeometry();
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

bool ButtonRow::fitsOneRow(int width) const
{
    const QList<QWidget *> buttons = shownButtons();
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
    int width = 0;
    for (const QWidget *button : shownButtons())
        width = qMax(width, button->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

int ButtonRow::heightForWidth(int width) const
{
    const QList<QWidget *> buttons = shownButtons();
    if (buttons.isEmpty())
        return 0;
    int height = 0;
    if (fitsOneRow(width)) {
        const int share = (width - Theme::spacing * int(buttons.size() - 1)) / int(buttons.size());
        for (const QWidget *button : buttons)
            height = qMax(height, heightOf(button, share));
        return height;
    }
    for (const QWidget *button : buttons)
        height += heightOf(button, width);
    return height + Theme::spacing * int(buttons.size() - 1);
}

void ButtonRow::resizeEvent(QResizeEvent *event)
{
    const auto direction = fitsOneRow(width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_layout->direction() != direction)
        m_layout->setDirection(direction);
    QWidget::resizeEvent(event);
}
