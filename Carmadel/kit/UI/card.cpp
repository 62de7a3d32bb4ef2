#include "card.h"

#include "brand.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal cornerRadius = 20;

QVBoxLayout *fullWidthLayout(QWidget *owner, QWidget *content, qreal padding)
{
    auto *layout = new QVBoxLayout(owner);
    const int margin = qRound(padding);
    layout->setContentsMargins(margin, margin, margin, margin);
    // No alignment: an aligned item would keep its preferred width, and
    // wrapped text inside it would be measured for a width it never gets.
    layout->addWidget(content);
    return layout;
}

} // namespace

Card::Card(QWidget *content, qreal padding, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fullWidthLayout(this, content, padding);
}

void Card::paintSurface(QPainter &painter, const QRectF &box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(edge, cornerRadius, cornerRadius);
    painter.fillPath(shape, Brand::paper);
    QPen border(Brand::line, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.strokePath(shape, border);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(painter, rect());
    // The keyboard lands on a card as a whole after a command of it went.
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), cornerRadius);
}

CardButton::CardButton(QWidget *content, qreal padding, QWidget *parent)
    : KitButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fullWidthLayout(this, content, padding);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CardButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize CardButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.7);
    Card::paintSurface(painter, rect());
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), cornerRadius);
}

namespace {

// The window's property naming the control a screen put the keyboard on:
// the window's keyboard-move flag does not survive the window being shown.
constexpr char placedFocusProperty[] = "carmadelPlacedFocus";

} // namespace

bool showsFocusRing(const QWidget &widget)
{
    if (!widget.hasFocus())
        return false;
    const QWidget &window = *widget.window();
    return window.testAttribute(Qt::WA_KeyboardFocusChange)
        || window.property(placedFocusProperty).value<QObject *>() == &widget;
}

void markPlacedFocus(QWidget &widget)
{
    widget.window()->setProperty(placedFocusProperty, QVariant::fromValue<QObject *>(&widget));
}

void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius, bool filledFace)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
    painter.strokePath(ring, QPen(Brand::coral, 2));
    if (filledFace) {
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(3, 3, -3, -3), radius - 2.5, radius - 2.5);
        painter.strokePath(inner, QPen(Qt::white, 1.5));
    }
    painter.restore();
}
