/*
 * Paints a gradient and four blurred ellipses into one image and shows that image until the
 * widget's size in device pixels changes. render() works in logical coordinates on an image tagged
 * with the device pixel ratio. Each shape is drawn and blurred on a small transparent layer of its
 * own, then stretched over the whole picture, in the order shapes() lists them.
 */
#include "childdepthbackground.h"

#include "gaussianblur.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// The shapes are soft, so they are drawn and blurred at a quarter of the
// resolution and scaled up.
constexpr qreal blurScale = 0.25;

QColor rgb(QRgb value, qreal opacity)
{
    QColor color = QColor::fromRgb(value);
    color.setAlphaF(float(opacity));
    return color;
}

void paintGradient(QPainter &painter, const QSizeF &area)
{
    QLinearGradient gradient(0, 0, 0, area.height());
    gradient.setColorAt(0, QColor::fromRgb(0xFFF9F3));
    gradient.setColorAt(0.55, QColor::fromRgb(0xFDEEE2));
    gradient.setColorAt(1, QColor::fromRgb(0xF9DFCC));
    painter.fillRect(QRectF(QPointF(), area), gradient);
}

QImage blurredShape(const ChildDepthBackground::Shape &shape, const QSizeF &area, qreal pixelScale)
{
    // Logical units to layer pixels: at a ratio of 2 this is 0.5, so an area of 800 by 600 gets a
    // layer of 400 by 300.
    const qreal scale = pixelScale * blurScale;
    QImage layer(qMax(1, qCeil(area.width() * scale)), qMax(1, qCeil(area.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.translate(area.width() / 2 + shape.offset.x(), area.height() / 2 + shape.offset.y());
    // QPainter turns clockwise for positive angles, while a shape's rotation counts the other way.
    painter.rotate(-shape.rotation);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shape.color);
    painter.drawEllipse(
        QRectF(-shape.size.width() / 2, -shape.size.height() / 2, shape.size.width(), shape.size.height()));
    painter.end();
    // The blur radius is in logical units too, so it shrinks with the layer.
    return gaussianBlur(layer, shape.blurRadius * scale);
}

} // namespace

std::array<ChildDepthBackground::Shape, 4> ChildDepthBackground::shapes(QSizeF area)
{
    const qreal w = area.width();
    const qreal h = area.height();
    // Sizes and blur radii follow the longer side, offsets each side on its own. At 1000 by 500
    // the first circle is 700 across, centred 420 left of and 180 above the middle.
    const qreal d = qMax(w, h);
    return {{
        {rgb(0xF7C9AE, 0.55), true, {0.70 * d, 0.70 * d}, 0, 0.08 * d, {-0.42 * w, -0.36 * h}},
        {rgb(0xFFE9D2, 0.85), true, {0.56 * d, 0.56 * d}, 0, 0.07 * d, {0.45 * w, -0.08 * h}},
        {rgb(0xF0B596, 0.38), false, {1.25 * d, 0.42 * d}, 6, 0.05 * d, {0.10 * w, 0.46 * h}},
        {rgb(0xFFFFFF, 0.45), false, {0.95 * d, 0.30 * d}, 0, 0.06 * d, {-0.05 * w, 0.05 * h}},
    }};
}

QImage ChildDepthBackground::render(QSize area, qreal devicePixelRatio)
{
    if (area.isEmpty())
        return {};
    const QSizeF logical = QSizeF(area) / devicePixelRatio;
    QImage picture(area, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&picture);
    // A new QImage holds undefined pixels; the gradient covers them all, so it has to come before
    // the shapes.
    paintGradient(painter, logical);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Shape &shape : shapes(logical))
        painter.drawImage(QRectF(QPointF(), logical), blurredShape(shape, logical, devicePixelRatio));
    return picture;
}

ChildDepthBackground::ChildDepthBackground(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent() covers the whole widget with an opaque picture, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChildDepthBackground::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_picture.size() != pixels)
        m_picture = render(pixels, ratio);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(), m_picture);
}
