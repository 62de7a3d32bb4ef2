#include "theme.h"

#include "accentstyle.h"
#include "brand.h"
#include "uifont.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace Theme {

QFont font(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return UiFont::font(24, QFont::Bold);
    case TextStyle::title:
        return UiFont::font(20, QFont::Bold);
    case TextStyle::headline:
        return UiFont::font(15, QFont::DemiBold);
    case TextStyle::subheadline:
        return UiFont::font(15);
    case TextStyle::callout:
        return UiFont::font(16, QFont::DemiBold);
    case TextStyle::body:
        return UiFont::font(13);
    case TextStyle::bodyStrong:
        return UiFont::font(13, QFont::DemiBold);
    case TextStyle::footnote:
        return UiFont::font(12);
    case TextStyle::caption:
        return UiFont::font(11);
    case TextStyle::cardTitle:
        return UiFont::font(18, QFont::Bold);
    case TextStyle::screenTitle:
        return UiFont::font(28, QFont::Bold);
    case TextStyle::statusTitle:
        return UiFont::font(22, QFont::Bold);
    case TextStyle::question:
        return UiFont::font(16);
    case TextStyle::code:
        return UiFont::font(34, QFont::Bold);
    case TextStyle::note:
        return UiFont::font(12.5);
    case TextStyle::countdown:
        return UiFont::font(46, QFont::Bold);
    }
    return UiFont::font(13);
}

double luminance(const QColor &color)
{
    const auto linear = [](double component) {
        return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast(const QColor &first, const QColor &second)
{
    const double one = luminance(first);
    const double other = luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

QColor over(const QColor &color, const QColor &below)
{
    const float alpha = color.toRgb().alphaF();
    const auto mix = [alpha](float top, float bottom) { return top * alpha + bottom * (1 - alpha); };
    const QColor top = color.toRgb();
    const QColor bottom = below.toRgb();
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

QColor readable(const QColor &color, const QColor &other, double ratio)
{
    // Lightness in steps of 1/255 keeps the hue and moves the luminance
    // monotonically; black stands apart from any colour light enough to be
    // the other side. Both colours are judged as the screen shows them, in
    // 8-bit channels: a colour that reaches `ratio` only before that rounding
    // may fall short once drawn.
    const auto drawn = [](const QColor &any) { return QColor::fromRgba(any.rgba()); };
    const QColor surface = drawn(other);
    if (contrast(drawn(color), surface) >= ratio)
        return drawn(color);
    QColor darkened = color.toHsl();
    while (contrast(drawn(darkened), surface) < ratio && darkened.lightness() > 0)
        darkened.setHsl(darkened.hslHue(), darkened.hslSaturation(), darkened.lightness() - 1, darkened.alpha());
    return drawn(darkened);
}

QColor textOnLight(const QColor &color)
{
    if (luminance(color) >= luminance(Brand::mint))
        return color;
    return readable(color, Brand::mint);
}

QPalette palette()
{
    // Disabled text and the shades of bevels are derived from the button and
    // window colours.
    QPalette colours(Brand::paper, Brand::cream);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::WindowText, Brand::ink);
        colours.setColor(group, QPalette::Text, Brand::ink);
        colours.setColor(group, QPalette::ButtonText, Brand::ink);
        colours.setColor(group, QPalette::ToolTipText, Brand::ink);
        colours.setColor(group, QPalette::PlaceholderText, Brand::muted);
        colours.setColor(group, QPalette::Link, readable(Brand::green, Brand::paper));
        // White reads on the selection: the accent, deepened as little as it
        // takes.
        colours.setColor(group, QPalette::Highlight, readable(Brand::coral, Qt::white));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    colours.setColor(QPalette::Base, Brand::paper);
    colours.setColor(QPalette::AlternateBase, Brand::cream);
    colours.setColor(QPalette::ToolTipBase, Brand::paper);
    return colours;
}

void installAccent()
{
    // The style first: a new style brings its own palette. The screens'
    // light palette then holds for every window, menu and menu bar, whatever
    // the desktop's theme: a dark theme would darken the menus alone.
    QApplication::setStyle(new AccentStyle);
    QApplication::setPalette(palette());
}

} // namespace Theme
