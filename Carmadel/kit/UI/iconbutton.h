#pragma once

#include "kitbutton.h"

// A borderless button that is only an icon (its QAbstractButton icon at its
// icon size), with a faint round face while the pointer is over it and the
// focus ring while the keyboard is on it.
class IconButton : public KitButton
{
    Q_OBJECT

public:
    explicit IconButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
