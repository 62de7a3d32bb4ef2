#pragma once

#include "kitbutton.h"

#include <QString>

// A small capsule button of the top row: an icon and a label in ink on white,
// with a thin border, and the focus ring while the keyboard has put the
// focus on it.
class PillButton : public KitButton
{
    Q_OBJECT

public:
    // `symbol` is a desktop symbol name, drawn through CmIcon.
    PillButton(const QString &symbol, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};
