/*
 * Sets up a dialog as a sheet and makes the layouts and buttons that fill it: column() comes
 * first, since addScrollingColumn() adds its area to a column that already exists. BoundField
 * keeps a line edit and its owner's string equal, by a signal in one direction and by sync() in
 * the other.
 */
#include "sheetparts.h"

#include "brand.h"
#include "linkbutton.h"
#include "theme.h"
#include "viewkit.h"

#include <QAbstractButton>
#include <QDialog>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SheetParts {

QVBoxLayout *column(QDialog *sheet, int width)
{
    ViewKit::frameAsSheet(sheet);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(width);
    ViewKit::setBackground(sheet, Brand::cream);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::spacing);
    return column;
}

ActionButton *plainButton(const QString &title)
{
    return new ActionButton(title, ActionButton::Role::secondary);
}

ActionButton *mainButton(const QString &title)
{
    return new ActionButton(title, ActionButton::Role::primary);
}

LinkButton *textButton(const QString &title, const QColor &color)
{
    return ViewKit::linkButton(title, Theme::TextStyle::body, color);
}

QVBoxLayout *addScrollingColumn(QVBoxLayout *column, int spacing)
{
    // Made without a parent: setWidget() and addWidget() below take ownership.
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(spacing);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    ViewKit::makeSeeThrough(scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return inner;
}

} // namespace SheetParts

// `value` is kept by reference, so the string has to outlive the field.
BoundField::BoundField(const QString &placeholder, QString &value, QWidget *parent)
    : TextField(placeholder, parent)
    , m_value(value)
{
    // Set before the connection is made, so that the first text is not written back.
    setText(value);
    connect(this, &QLineEdit::textChanged, this, [this](const QString &typed) { m_value = typed; });
}

void BoundField::sync()
{
    // Setting an equal text would still move the cursor to the end and drop the selection.
    if (text() != m_value)
        setText(m_value);
}
