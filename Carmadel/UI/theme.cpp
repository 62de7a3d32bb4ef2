/*
 * Turns a named text style into a font from UiFont, and sets the style and selection colours for
 * the whole application. The two halves share no state: font() can be called for each widget,
 * while installAccent() changes QApplication itself.
 */
#include "theme.h"

#include "accentstyle.h"
#include "brand.h"
#include "uifont.h"

#include <QApplication>
#include <QPalette>

namespace Theme {

QFont font(TextStyle style)
{
    // There is no default label, so a compiler can warn when a new style lacks a case. A value
    // outside the enumerators falls through to the plain 13 at the end.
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

void installAccent()
{
    // The style first: a new style brings its own palette.
    QApplication::setStyle(new AccentStyle);
    // Only the two selection roles are replaced in this copy; the other roles stay as they were.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, Brand::coral);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(palette);
}

} // namespace Theme
