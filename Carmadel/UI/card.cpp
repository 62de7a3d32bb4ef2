/*
 * Paints a rounded, bordered box and lets a layout hold the one content widget inside it. A widget
 * paints before its children, so the content appears on top.
 */
#include "card.h"

#include "brand.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

Card::Card(QWidget *content, qreal padding, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(this);
    const int margin = qRound(padding);
    layout->setContentsMargins(margin, margin, margin, margin);
    // The stretch gives the content's cell the full width; the alignment keeps the content at its
    // preferred size within it.
    layout->addWidget(content, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the one-pixel border, which is centred on the path, would otherwise fall outside the
    // widget and be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 20, 20);
    painter.fillPath(shape, Brand::paper);
    QPen border(Brand::line, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.strokePath(shape, border);
}
