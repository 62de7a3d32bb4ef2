/*
 * Draws a short text on a capsule in a pale wash of the text's own colour. The size hint and the
 * painting use the same font, so the fixed size fits the text.
 */
#include "pill.h"

#include "brand.h"
#include "uifont.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padX = 10;
constexpr int padY = 4;

QFont pillFont()
{
    return UiFont::font(12, QFont::DemiBold);
}

} // namespace

Pill::Pill(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize Pill::sizeHint() const
{
    const QFontMetrics metrics(pillFont());
    // Padding counts on both sides: a text 40 wide and 15 high gives a pill of 60 by 23.
    return {metrics.horizontalAdvance(m_text) + 2 * padX, metrics.height() + 2 * padY};
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath capsule;
    // A radius of half the height turns the short sides into half circles.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, Brand::withOpacity(m_color, 0.12));
    painter.setFont(pillFont());
    painter.setPen(m_color);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
