#pragma once

#include <QWidget>

// Buttons side by side, sharing the width, while they fit at their one-line
// widths; one under the other at the full width when they do not, so that
// no answer is pushed out of sight in a narrow window or a long language.
// Only the buttons not hidden count. It places its buttons itself: a layout
// of its own would answer the parent layout's height-for-width questions in
// its place.
class ButtonRow : public QWidget
{
    Q_OBJECT

public:
    explicit ButtonRow(QWidget *parent = nullptr);

    void addButton(QWidget *button);
    // Whether the buttons stand side by side at `width`.
    bool fitsOneRow(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<QWidget *> shownButtons() const;
    int heightOf(const QWidget *button, int width) const;
    // The widths of `buttons` when they stand side by side in `width`.
    QList<int> widthsSideBySide(const QList<QWidget *> &buttons, int width) const;
    void placeButtons();

    QList<QWidget *> m_buttons;
};
