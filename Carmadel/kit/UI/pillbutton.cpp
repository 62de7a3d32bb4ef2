/*
 * Draws the icon, label and capsule by hand, without child widgets. sizeHint() and paintEvent()
 * build on the same font, icon side and paddings, so a change to the arrangement in one has to be
 * made in the other.
 */
#include "pillbutton.h"

#include "brand.h"
#include "card.h"
#include "cmicon.h"
#include "uifont.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padX = 12;
constexpr int padY = 6;
constexpr int gap = 6;

QFont labelFont()
{
    return UiFont::font(13, QFont::Medium);
}

qreal iconSide()
{
    return QFontMetricsF(labelFont()).height() * 0.9;
}

} // namespace

PillButton::PillButton(const QString &symbol, QWidget *parent)
    : KitButton(parent)
    , m_icon(CmIcon::nameForSymbol(symbol))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillButton::setLabel(const QString &label)
{
    if (label == text())
        return;
    setText(label);
    // The size is fixed to the hint, so the layout must ask for it again when the label's width
    // changes.
    updateGeometry();
}

QSize PillButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const qreal width = iconSide() + gap + metrics.horizontalAdvance(text()) + 2 * padX;
    // toSize() rounds to the nearest pixel, so a width of 80.4 would become 80 and clip the label;
    // the extra pixel makes it 81.
    return QSizeF(width, metrics.height() + 2 * padY).toSize() + QSize(1, 1);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    // Half a pixel inwards, the one-pixel border falls on whole pixels and stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, Brand::paper);
    painter.strokePath(capsule, QPen(Brand::line, 1));

    const qreal side = iconSide();
    CmIcon::paint(painter, QRectF(padX, (height() - side) / 2, side, side), m_icon, Brand::ink);
    painter.setFont(labelFont());
    painter.setPen(Brand::ink);
    painter.drawText(QRectF(padX + side + gap, 0, width() - padX - side - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), height() / 2.0);
}
