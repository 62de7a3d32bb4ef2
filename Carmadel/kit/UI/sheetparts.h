#pragma once

#include "actionbutton.h"
#include "textfield.h"

#include <QColor>

class LinkButton;
class QDialog;
class QVBoxLayout;

// What the parent console's sheets are built from.
namespace SheetParts {

// Makes `sheet` window-modal, deleted once closed, `width` wide, on the
// screens' background, and returns its column.
QVBoxLayout *column(QDialog *sheet, int width);
// A button of the sheet's row of answers.
ActionButton *plainButton(const QString &title);
ActionButton *mainButton(const QString &title);
// A borderless text button in the body's type.
LinkButton *textButton(const QString &title, const QColor &color);
// Adds to `column` a frameless area that scrolls vertically and takes the
// room left; returns the column inside it, `spacing` between its items.
QVBoxLayout *addScrollingColumn(QVBoxLayout *column, int spacing);

} // namespace SheetParts

// A text field bound to a text of a view model: what is typed goes into the
// text at once, and sync() shows what the model holds (it clears a text once
// it was used).
class BoundField : public TextField
{
    Q_OBJECT

public:
    BoundField(const QString &placeholder, QString &value, QWidget *parent = nullptr);

    void sync();

private:
    QString &m_value;
};
