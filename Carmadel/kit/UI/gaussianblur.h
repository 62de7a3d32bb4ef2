#pragma once

#include <QImage>

// A Gaussian blur of standard deviation `sigma` pixels, made of three box
// blurs. Pixels outside the image count as transparent, so transparent edges
// stay transparent. The result is premultiplied ARGB of the same size.
QImage gaussianBlur(const QImage &image, qreal sigma);
