#pragma once

#include "kitbutton.h"

// The button of a sheet's or prompt's row of answers: a short title on a
// rounded face, as wide as its title. Its role sets its colours; a disabled
// button of any role shows a grey face with grey text.
class ActionButton : public KitButton
{
    Q_OBJECT

public:
    enum class Role {
        primary,     // the step forward: white on the brand's green
        secondary,   // cancel, back, close and other ways that change nothing
        destructive, // what cannot be undone: white on the brand's red
    };

    using Look = ButtonLook;
    static Look look(Role role, bool enabled);

    ActionButton(const QString &title, Role role, QWidget *parent = nullptr);

    Role role() const { return m_role; }
    void setRole(Role role);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Role m_role;
};
