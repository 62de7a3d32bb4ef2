#pragma once

#include "kitbutton.h"

// An on/off switch: a capsule track, green while on, with a white knob at
// the side of its state. It is checkable; clicked() and toggled() report
// each change the user makes.
class ToggleSwitch : public KitButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
