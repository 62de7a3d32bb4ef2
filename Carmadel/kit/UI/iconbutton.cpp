/*
 * Paints an icon button in layers: the hover face, the icon, then the focus ring, all under one
 * painter opacity that dims a disabled or pressed button.
 */
#include "iconbutton.h"

#include "brand.h"
#include "card.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padding = 6;
constexpr qreal radius = 8;

} // namespace

IconButton::IconButton(QWidget *parent)
    : KitButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes Qt repaint when the pointer enters or leaves, which the hover face depends on.
    setAttribute(Qt::WA_Hover);
}

QSize IconButton::sizeHint() const
{
    // A 16 by 16 icon gives a 28 by 28 button.
    return iconSize() + QSize(2 * padding, 2 * padding);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    else if (isDown())
        painter.setOpacity(0.7);
    if (underMouse() && isEnabled()) {
        QPainterPath face;
        face.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(face, Brand::withOpacity(Brand::line, 0.6));
    }
    const QSize side = iconSize();
    icon().paint(&painter, QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), radius);
}
