/*
 * Shows plain, wrapping text whose colour is stored in the label's own palette under WindowText,
 * the role it is set to draw with.
 */
#include "textlabel.h"


TextLabel::TextLabel(const QString &text, Theme::TextStyle style, const QColor &color, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Inside a button it would take the button's text colour otherwise.
    setForegroundRole(QPalette::WindowText);
    setFont(Theme::font(style));
    setColor(color);
}

void TextLabel::setColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

// No value hides the label and keeps its last text; an empty string still shows it.
void TextLabel::showText(const std::optional<QString> &text)
{
    if (text && *text != this->text())
        setText(*text);
    setVisible(text.has_value());
}
