/*
 * Draws square pictures through one widget that holds a size and a plain paint function. Each
 * picture has a static paint() that looks up its artwork and hands it to a second overload, which
 * draws either that or a fallback icon. Being static, both can also draw into a box without a
 * widget.
 */
#include "mascot.h"

#include "artwork.h"
#include "brand.h"
#include "cmicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {

// The largest size with the picture's proportions that fits, centred in the box: a 200 by 100
// picture in a 50 by 50 box becomes 50 by 25, with 12.5 free above and below.
QRectF fitted(const QSizeF &picture, const QRectF &box)
{
    const QSizeF size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

SquarePicture::SquarePicture(qreal size, Painter paint, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_paint(paint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SquarePicture::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 40.5 asks for 41 pixels, and
    // paintEvent() centres the square in them.
    const int side = qCeil(m_size);
    return {side, side};
}

void SquarePicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_paint(painter, QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size));
}

void Mascot::paint(QPainter &painter, const QRectF &box)
{
    paint(painter, box, Artwork::picture(Artwork::appIconPath).get());
}

void Mascot::paint(QPainter &painter, const QRectF &box, QSvgRenderer *icon)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const qreal radius = cornerRadius(box.width());
    clip.addRoundedRect(box, radius, radius);
    // The clip rounds the corners of the icon and of the fallback alike; restore() lifts it again
    // for the caller.
    painter.setClipPath(clip);
    if (icon)
        icon->render(&painter, box);
    else
        CmIcon::paint(painter, box, QStringLiteral("pets"), Brand::green);
    painter.restore();
}

void MirukImage::paint(QPainter &painter, const QRectF &box)
{
    paint(painter, box, Artwork::mascot().get());
}

void MirukImage::paint(QPainter &painter, const QRectF &box, QSvgRenderer *picture)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (picture) {
        picture->render(&painter, fitted(picture->defaultSize(), box));
    } else {
        const qreal side = 0.7 * box.width();
        const QRectF iconBox(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        CmIcon::paint(painter, iconBox, QStringLiteral("pets"), Brand::coral);
    }
    painter.restore();
}
