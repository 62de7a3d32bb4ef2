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
    setPlaceholderText(placeholder);
    giveLook(this);
}

void TextField::giveLook(QWidget *field)
{
    field->setFont(Theme::font(Theme::TextStyle::body));
    QPalette colours = field->palette();
    colours.setColor(QPalette::PlaceholderText, Brand::muted);
    field->setPalette(colours);
    // The focused border is a pixel wider; the padding gives that pixel
    // back, so that the text does not move.
    // A time or number field is stepped with the arrow keys and the wheel:
    // the desktop's small arrow buttons have no place on the rounded face.
    if (auto *stepped = qobject_cast<QAbstractSpinBox *>(field))
        stepped->setButtonSymbols(QAbstractSpinBox::NoButtons);
    const QString type = QString::fromLatin1(field->metaObject()->className());
    field->setStyleSheet(QStringLiteral("%7 { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                        " padding: 6px 10px; selection-background-color: %4; selection-color: %1; }"
                                        "%7:focus { border: 2px solid %4; padding: 5px 9px; }"
                                        "%7:disabled { background: %5; color: %6; }")
                             .arg(css(Brand::paper), css(Brand::ink), css(Brand::line), css(Brand::coral),
                                  css(Brand::cream), css(Brand::muted), type));
}

void TextField::setSecret(bool secret)
{
    setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
}
