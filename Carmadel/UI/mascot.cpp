/*
 * Draws two square pictures, each with an icon to fall back on when its artwork is not available.
 * The painting is done by static methods that take a painter and a box, so that other views can
 * draw the pictures without a widget. The widgets only ask for a square and call those methods
 * with a square centred in themselves.
 */
#include "mascot.h"

#include "artwork.h"
#include "brand.h"
#include "cmicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {

QRectF centredSquare(const QWidget &widget, qreal side)
{
    return {(widget.width() - side) / 2, (widget.height() - side) / 2, side, side};
}

// The largest rectangle with the picture's proportions, centred in the box: a 200 by 100 picture
// in a square of 50 becomes 50 by 25, with 12.5 free above and below.
QRectF fitted(const QSizeF &picture, const QRectF &box)
{
    const QSizeF size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
            size.height()};
}

} // namespace

Mascot::Mascot(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Mascot::paint(QPainter &painter, const QRectF &box)
{
    // The painter belongs to the caller, so the clip and the render hints set here must be undone
    // by restore().
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The radius follows the width: a box 100 wide gets corners of 22.
    const qreal radius = cornerRadius(box.width());
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    if (const auto icon = Artwork::picture(Artwork::appIconPath))
        icon->render(&painter, box);
    else
        CmIcon::paint(painter, box, QStringLiteral("pets"), Brand::green);
    painter.restore();
}

QSize Mascot::sizeHint() const
{
    // Rounded up so that a fractional size is not cut: 40.5 asks for 41 pixels, and the square is
    // centred in them.
    const int side = qCeil(m_size);
    return {side, side};
}

void Mascot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, centredSquare(*this, m_size));
}

MirukImage::MirukImage(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MirukImage::paint(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (const auto picture = Artwork::mascot()) {
        // Rendering straight into the box would stretch a picture that is not square, so its own
        // size is fitted first.
        picture->render(&painter, fitted(picture->defaultSize(), box));
    } else {
        // In a square of 100 the icon is 70 wide, with 15 free on each side.
        const qreal side = 0.7 * box.width();
        const QRectF iconBox(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        CmIcon::paint(painter, iconBox, QStringLiteral("pets"), Brand::coral);
    }
    painter.restore();
}

QSize MirukImage::sizeHint() const
{
    const int side = qCeil(m_size);
    return {side, side};
}

void MirukImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, centredSquare(*this, m_size));
}
