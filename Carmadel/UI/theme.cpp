#include "theme.h"

#include "uifont.h"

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
    }
    return UiFont::font(13);
}

} // namespace Theme
