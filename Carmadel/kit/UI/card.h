#pragma once

#include "kitbutton.h"

#include <QWidget>

class QPainter;

// A white card with a thin border: the container most screens group their
// content in. It takes the full width offered and gives its content the
// whole inner width, `padding` inside the border; the content lays out from
// the leading edge, and wrapped text inside it gets the height it needs for
// that width. It takes no focus with Tab, but the keyboard may be put on it
// (ViewKit::landFocus), and it shows the focus ring then.
class Card : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of `content`.
    Card(QWidget *content, qreal padding, QWidget *parent = nullptr);

    // The card's surface and border in `box`.
    static void paintSurface(QPainter &painter, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A card that is one button: the whole card takes clicks and keyboard focus,
// and shows a focus ring while it has it. Its size follows its content.
class CardButton : public KitButton
{
    Q_OBJECT

public:
    // Takes ownership of `content`, which is drawn but takes no clicks.
    CardButton(QWidget *content, qreal padding, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Whether `widget` has the focus and the keyboard moved it there last, or
// the screen put the keyboard on it (markPlacedFocus).
bool showsFocusRing(const QWidget &widget);
void markPlacedFocus(QWidget &widget);
// The ring a focused control of the screens shows inside `box`, following
// its rounded corners. On a filled face a white line inside the ring keeps
// it apart from a face of a colour near the accent's.
void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius, bool filledFace = false);
