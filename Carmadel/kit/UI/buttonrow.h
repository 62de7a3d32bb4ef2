#pragma once

#include <QWidget>

class ButtonRowGroup;

// Buttons in a grid of equal columns: side by side while they fit at their
// one-line widths, else wrapped into as few rows as keep every title on one
// line (five answers become three and two), and one under the other only
// when not even two fit side by side. Rows of one group take one number of
// columns, so that the rows of a card, or the cards of a list, look alike.
// Only the buttons not hidden count. It places its buttons itself: a layout
// of its own would answer the parent layout's height-for-width questions in
// its place.
class ButtonRow : public QWidget
{
    Q_OBJECT

public:
    explicit ButtonRow(ButtonRowGroup *group = nullptr, QWidget *parent = nullptr);
    ~ButtonRow() override;

    void addButton(QWidget *button);
    // How many columns the buttons stand in at `width`: the number of
    // buttons when they all stand side by side, 1 when they stack.
    int columns(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class ButtonRowGroup;

    QList<QWidget *> shownButtons() const;
    // The most columns of `width`, up to `most`, in which each of the
    // buttons keeps its title on one line; at least 1.
    int columnsFitting(int width, int most) const;
    int columnWidth(int width, int columns) const;
    int heightOf(const QWidget *button, int width) const;
    void placeButtons();
    // The buttons or their texts changed: this row and the rows of its group
    // measure again.
    void remeasure();

    QList<QWidget *> m_buttons;
    ButtonRowGroup *m_group;
};

// Button rows that share one arrangement: at a width, each row stands in
// the fewest columns any of them needs. Owned by what holds the rows (a card,
// a list), which may go before or after them.
class ButtonRowGroup
{
public:
    ButtonRowGroup() = default;
    ButtonRowGroup(const ButtonRowGroup &) = delete;
    ButtonRowGroup &operator=(const ButtonRowGroup &) = delete;
    ~ButtonRowGroup();

private:
    friend class ButtonRow;
    QList<ButtonRow *> m_rows;
};
