#include "textfield.h"

#include "brand.h"
#include "theme.h"

#include <QAbstractSpinBox>

namespace {

QString css(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

TextField::TextField(const QString &placeholder, QWidget *parent)
    : QLineEdit(parent)
{
    setPrompt(placeholder);
    giveLook(this);
}

void TextField::setPrompt(const QString &prompt)
{
    setPlaceholderText(prompt);
    QString name = prompt;
    if (name.startsWith(u"* "))
        name.remove(0, 2);
    setAccessibleName(name);
}

void TextField::giveLook(QWidget *field)
{
    field->setFont(Theme::font(Theme::TextStyle::body));
    // The inks are the palette's: a style sheet's text colour would make the
    // placeholder a half-transparent copy of it, too faint to read.
    QPalette colours = field->palette();
    colours.setColor(QPalette::Text, Brand::ink);
    colours.setColor(QPalette::PlaceholderText, Brand::muted);
    field->setPalette(colours);
    // A time or number field is stepped with the arrow keys and the wheel:
    // the desktop's small arrow buttons have no place on the rounded face.
    if (auto *stepped = qobject_cast<QAbstractSpinBox *>(field))
        stepped->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The focused border is a pixel wider; the padding gives that pixel
    // back, so that the text does not move. Selected text is white on the
    // accent deepened until white reads on it.
    const QString type = QString::fromLatin1(field->metaObject()->className());
    field->setStyleSheet(QStringLiteral("%6 { background: %1; border: 1px solid %2; border-radius: 10px;"
                                        " padding: 6px 10px; selection-background-color: %3; selection-color: %1; }"
                                        "%6:focus { border: 2px solid %7; padding: 5px 9px; }"
                                        "%6:disabled { background: %4; color: %5; }")
                             .arg(css(Brand::paper), css(Brand::line), css(Theme::readable(Brand::coral, Brand::paper)),
                                  css(Brand::cream), css(Brand::muted), type, css(Brand::coral)));
}

void TextField::setSecret(bool secret)
{
    setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
}
