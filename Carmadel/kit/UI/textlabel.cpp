#include "textlabel.h"

#include "brand.h"
#include "card.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr int focusMarkHeight = 2;

} // namespace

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
    palette.setColor(QPalette::WindowText, Theme::textOnLight(color));
    setPalette(palette);
}

void TextLabel::showText(const std::optional<QString> &text)
{
    if (text && *text != this->text())
        setText(*text);
    setVisible(text.has_value());
}

void TextLabel::setBalanced(bool balanced)
{
    m_balanced = balanced;
    // A label not given a width yet (by its layout or a resize) is balanced
    // by the resize event that brings one: the width it has before is
    // nobody's.
    if (testAttribute(Qt::WA_Resized))
        balance();
}

void TextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    balance();
}

int TextLabel::lineCount(int width) const
{
    const QFontMetrics metrics(font());
    const auto height = [&](const QString &shown, int room) {
        return metrics.boundingRect(QRect(0, 0, qMax(1, room), 100'000), Qt::TextWordWrap | int(alignment()), shown)
            .height();
    };
    // A line as tall as the text's own first character sets it (a fallback
    // font's lines can be taller than the label's font says).
    const int line = qMax(1, height(text().left(1), 100'000));
    return qMax(1, qRound(qreal(height(text(), width)) / line));
}

void TextLabel::balance()
{
    if (!m_balanced || !wordWrap())
        return;
    const int full = width();
    const int lines = lineCount(full);
    int narrowest = full;
    if (lines > 1) {
        // The fewest lines only get fewer as the width grows: the narrowest
        // width that keeps them is found by halving.
        int low = full / 2;
        while (low < narrowest) {
            const int middle = (low + narrowest) / 2;
            if (lineCount(middle) <= lines)
                narrowest = middle;
            else
                low = middle + 1;
        }
    }
    const int side = (full - narrowest) / 2;
    if (contentsMargins().left() != side)
        setContentsMargins(side, 0, full - narrowest - side, 0);
}

void TextLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!showsFocusRing(*this))
        return;
    // A ring round the label would run through its first letter, which
    // stands at its edge: the mark is a line in the ring's colour under the
    // text instead.
    QPainter painter(this);
    const QRect lines = fontMetrics().boundingRect(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
    painter.fillRect(QRect(lines.left(), height() - focusMarkHeight, lines.width(), focusMarkHeight), Brand::coral);
}
