/*
 * Checks a painted background at three levels: the measures computed for its shapes, the picture
 * rendered for an area, and the widget that shows that picture. The widget is compared with the
 * renderer pixel by pixel, so both have to keep drawing the same thing. The last test takes the
 * Gaussian blur alone, on a small white square. The widgets need a QApplication to exist first.
 */
#include "UI/childdepthbackground.h"
#include "UI/gaussianblur.h"

#include <gtest/gtest.h>

using Shape = ChildDepthBackground::Shape;

TEST(ChildDepthBackground, ShapesFollowTheLargerSideAndOffsetsEachSide)
{
    // Sizes and blur scale with the larger side, offsets with their own side. In a tall area of
    // 400 by 800, the width 448 is 0.56 of 800, while the x offset 180 is 0.45 of 400. A square
    // area could not tell the two rules apart.
    struct Case
    {
        const char *name;
        QSizeF area;
        int layer; // 0 is the first shape over the gradient
        QSizeF size;
        QPointF offset;
        qreal blur;
    } cases[] = {
        {"square: the peach glow", {600, 600}, 0, {420, 420}, {-252, -216}, 48},
        {"wide: the tilted band", {1000, 500}, 2, {1250, 420}, {100, 230}, 50},
        {"tall: the pale glow", {400, 800}, 1, {448, 448}, {180, -64}, 56},
        {"tall: the haze", {400, 800}, 3, {760, 240}, {-20, 40}, 48},
    };
    for (const auto &c : cases) {
        const Shape shape = ChildDepthBackground::shapes(c.area)[c.layer];
        EXPECT_NEAR(shape.size.width(), c.size.width(), 1e-9) << c.name;
        EXPECT_NEAR(shape.size.height(), c.size.height(), 1e-9) << c.name;
        EXPECT_NEAR(shape.offset.x(), c.offset.x(), 1e-9) << c.name;
        EXPECT_NEAR(shape.offset.y(), c.offset.y(), 1e-9) << c.name;
        EXPECT_NEAR(shape.blurRadius, c.blur, 1e-9) << c.name;
    }
    const auto shapes = ChildDepthBackground::shapes({600, 600});
    EXPECT_EQ(shapes[2].rotation, 6);
    EXPECT_EQ(shapes[0].color, QColor::fromRgbF(0xF7 / 255.0f, 0xC9 / 255.0f, 0xAE / 255.0f, 0.55f));
    EXPECT_FALSE(shapes[2].circle);
}

TEST(ChildDepthBackground, PictureIsAWarmGradientDarkeningDownwards)
{
    const QImage picture = ChildDepthBackground::render({600, 400});
    ASSERT_EQ(picture.size(), QSize(600, 400));
    const QColor top = picture.pixelColor(300, 0);
    const QColor bottom = picture.pixelColor(300, 399);
    EXPECT_EQ(top.alpha(), 255);
    EXPECT_GT(top.lightness(), bottom.lightness());
    EXPECT_GT(bottom.red(), bottom.blue()); // warm
    // The peach glow darkens the upper left against the plain gradient.
    EXPECT_LT(picture.pixelColor(20, 20).green(), top.green());
}

TEST(ChildDepthBackground, EmptyAreaDrawsNothing)
{
    EXPECT_TRUE(ChildDepthBackground::render({0, 300}).isNull());
    EXPECT_TRUE(ChildDepthBackground::render({300, 0}).isNull());
    ChildDepthBackground view;
    view.resize(0, 0);
    view.grab(); // no failure
}

TEST(ChildDepthBackground, ViewShowsThePictureOfItsSize)
{
    ChildDepthBackground view;
    view.resize(320, 240);
    // QImage's comparison includes the pixel format, hence the conversion. At a device pixel ratio
    // other than 1 the grab would not be 320 by 240 and could not match.
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, ChildDepthBackground::render({320, 240}));
}

TEST(GaussianBlur, SpreadsEvenlyAndKeepsTheAmount)
{
    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x)
            dot.setPixel(x, y, qRgba(255, 255, 255, 255));
    const QImage blurred = gaussianBlur(dot, 4);
    const auto alpha = [&blurred](int x, int y) { return qAlpha(blurred.pixel(x, y)); };
    EXPECT_LT(alpha(20, 20), 255);
    // The square ends at row 22, so any alpha at row 28 has been spread there by the blur.
    EXPECT_GT(alpha(20, 28), 0);
    EXPECT_EQ(alpha(20, 12), alpha(20, 28));
    EXPECT_EQ(alpha(12, 20), alpha(28, 20));
    EXPECT_EQ(alpha(0, 0), 0);
    // The blur moves alpha about without adding or losing much: 25 opaque pixels hold 25 * 255 =
    // 6375, and the sum may drift by 5 percent, about 319.
    qint64 before = qint64(25) * 255;
    qint64 after = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            after += alpha(x, y);
    EXPECT_NEAR(double(after), double(before), before * 0.05);
}
