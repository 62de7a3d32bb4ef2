/*
 * Approximates a Gaussian by running three box blurs in a row, each done over rows and then over
 * columns. The widths come from sigma, and each pass slides a running sum along a line, so its
 * cost does not grow with the radius. One scratch image serves all the passes: rows are blurred
 * into it, columns back out of it.
 */
#include "gaussianblur.h"

#include <QtMath>

#include <array>
#include <vector>

namespace {

// Widths of three box blurs whose sequence approximates the Gaussian.
std::array<int, 3> boxWidths(qreal sigma)
{
    constexpr int passes = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    // A box needs an odd width to have a centre pixel. For sigma 2 the ideal is √17, about 4.12,
    // so lower goes from 4 to 3 and upper is 5.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // How many of the passes take the lower width so that the variances add up to about sigma
    // squared. Sigma 2 gives 1.5, rounded to 2: widths 3, 3 and 5.
    const qreal lowerCount
        = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4 * lower - 4);
    const int m = qRound(lowerCount);
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[i] = i < m ? lower : upper;
    return widths;
}

// One box blur of width 2r + 1 along lines of `count` pixels, `stride` apart.
void boxLine(const QRgb *source, QRgb *target, int count, qsizetype stride, int radius)
{
    const int width = 2 * radius + 1;
    std::array<int, 4> sum{};
    auto add = [&sum](QRgb pixel, int sign) {
        sum[0] += sign * qAlpha(pixel);
        sum[1] += sign * qRed(pixel);
        sum[2] += sign * qGreen(pixel);
        sum[3] += sign * qBlue(pixel);
    };
    // Preloads all but the last pixel of the first window; the loop below adds that one at i = 0.
    for (int i = 0; i < qMin(radius, count); ++i)
        add(source[i * stride], 1);
    for (int i = 0; i < count; ++i) {
        if (const int in = i + radius; in < count)
            add(source[in * stride], 1);
        // Reads a pixel already passed, so source and target must not be the same line.
        if (const int out = i - radius - 1; out >= 0)
            add(source[out * stride], -1);
        // Divides by the full width even at the ends, which makes pixels beyond them count as
        // transparent.
        const auto mean = [width](int total) { return (total + width / 2) / width; };
        target[i * stride] = qRgba(mean(sum[1]), mean(sum[2]), mean(sum[3]), mean(sum[0]));
    }
}

void boxBlur(QImage &image, QImage &scratch, int radius)
{
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y)
        boxLine(reinterpret_cast<const QRgb *>(image.constScanLine(y)), reinterpret_cast<QRgb *>(scratch.scanLine(y)),
                w, 1, radius);
    const qsizetype stride = scratch.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int x = 0; x < w; ++x)
        boxLine(reinterpret_cast<const QRgb *>(scratch.constBits()) + x, reinterpret_cast<QRgb *>(image.bits()) + x, h,
                stride, radius);
}

} // namespace

QImage gaussianBlur(const QImage &image, qreal sigma)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull() || sigma <= 0)
        return result;
    QImage scratch(result.size(), QImage::Format_ARGB32_Premultiplied);
    // A width of 1 would only copy the image, so a small sigma such as 0.5 leaves it unchanged.
    for (const int width : boxWidths(sigma))
        if (width > 1)
            boxBlur(result, scratch, (width - 1) / 2);
    return result;
}
