#pragma once

#include <QFont>

// The type sizes and the metrics every screen lays out with, by name.
namespace Theme {

enum class TextStyle {
    largeTitle, // 24, bold: a screen's title
    title,      // 20, bold: a sheet's title, a state
    headline,   // 15, semibold: a card's title
    subheadline, // 15: a line under a state
    callout,    // 16, semibold: a question on a card
    body,       // 13: text
    bodyStrong, // 13, semibold: a name in a row
    footnote,   // 12: hints and secondary lines
    caption,    // 11: the smallest lines
};

// The interface font of `style` in the language in force.
QFont font(TextStyle style);
// Gives the controls the desktop's style draws (push buttons, fields, menus,
// check boxes, lists) the screens' focus ring and the brand's accent for
// their selection. Called once, when the application object exists.
void installAccent();

inline constexpr int pageMargin = 24;  // around a screen's scrolling column
inline constexpr int sheetMargin = 24; // inside a sheet
inline constexpr int cardPadding = 20; // inside a card
inline constexpr int rowPadding = 12;  // inside a clickable row or option
inline constexpr int spacing = 12;     // between the items of a column
inline constexpr int smallSpacing = 6; // between an icon and its text, lines of a row
inline constexpr int sectionSpacing = 18;
inline constexpr int iconSize = 18;
inline constexpr int sidebarPadding = 14; // the sidebar's sides, like the detail column's cards
inline constexpr int promptWidth = 380;
inline constexpr int pickerWidth = 520; // the limited-apps picker's sheet
inline constexpr int pickerHeight = 560;
inline constexpr int busyWidth = 120;
inline constexpr int busyHeight = 6;
inline constexpr int linkPadding = 4;        // inside a borderless button; a settings row's icon lines up with its icon
inline constexpr int settingsRowPadding = 2; // above and below a row of the sidebar's settings

} // namespace Theme
