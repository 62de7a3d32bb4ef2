/*
 * Holds the common parts of the sheets: the modal column, the buttons, a scrolling inner column
 * and a line edit tied to a string. A sheet calls column() first and adds the other parts to the
 * layout it gets back.
 */
#include "sheetparts.h"

#include "UI/theme.h"
#include "UI/viewkit.h"

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SheetParts {

QVBoxLayout *column(QDialog *sheet, int width)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(width);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::spacing);
    return column;
}

QPushButton *plainButton(const QString &title)
{
    auto *button = new QPushButton(title);
    // Keeps Return from pressing this button when it has the focus in a dialog.
    button->setAutoDefault(false);
    return button;
}

QPushButton *textButton(const QString &title, const QColor &color)
{
    const QFont font = Theme::font(Theme::TextStyle::body);
    return ViewKit::linkButton(title, font.pixelSize(), QFont::Weight(font.weight()), color);
}

QVBoxLayout *addScrollingColumn(QVBoxLayout *column, int spacing)
{
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(spacing);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    ViewKit::passFocusToPage(scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The stretch gives the scroll area the spare height, so widgets added to `column` without a
    // stretch keep their own.
    column->addWidget(scroll, 1);
    return inner;
}

} // namespace SheetParts

// The initial text is set before the connection exists, so it is not written back. `value` is kept
// by reference and must outlive the field.
BoundField::BoundField(const QString &placeholder, QString &value, QWidget *parent)
    : QLineEdit(value, parent)
    , m_value(value)
{
    setPlaceholderText(placeholder);
    connect(this, &QLineEdit::textChanged, this, [this](const QString &typed) { m_value = typed; });
}

// Brings a change made to the string elsewhere into the edit. The comparison matters because
// setText() moves the cursor to the end: after ordinary typing both texts are equal and the cursor
// stays put.
void BoundField::sync()
{
    if (text() != m_value)
        setText(m_value);
}
