#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The type sizes and the metrics every screen lays out with, by name.
namespace Theme {

enum class TextStyle {
    largeTitle,  // 24, bold: a screen's title
    title,       // 20, bold: a sheet's title, a state
    headline,    // 15, semibold: a card's title
    subheadline, // 15: a line under a state
    callout,     // 16, semibold: a question on a card
    body,        // 13: text
    bodyStrong,  // 13, semibold: a name in a row
    footnote,    // 12: hints and secondary lines
    caption,     // 11: the smallest lines
    cardTitle,   // 18, bold: a large choice card's title
    screenTitle, // 28, bold: the welcome screen's title
    statusTitle, // 22, bold: the child's status
    question,    // 16: the line under the welcome title
    code,        // 34, bold: the pairing code
    note,        // 12.5: a line of the gate sheet
    countdown,   // 46, bold: the time left on the child's status
};

// The interface font of `style` in the language in force.
QFont font(TextStyle style);
// The screens' light palette: ink on cream windows and white fields, the
// brand's accent for the selection.
QPalette palette();
// Gives the controls the desktop's style draws (push buttons, fields, menus,
// check boxes, lists) the screens' focus ring, and every window, menu and
// menu bar the screens' palette. Called once, when the application object
// exists.
void installAccent();

// The least contrast between a text and what is behind it, as a ratio of
// relative luminances (normal text on a screen).
inline constexpr double textContrast = 4.5;
// The relative luminance of an sRGB colour, from 0 (black) to 1 (white):
// its linear components weighed by how bright the eye finds each.
double luminance(const QColor &color);
// The contrast ratio of two colours, from 1 (the same luminance) to 21
// (black on white); each is taken as opaque.
double contrast(const QColor &first, const QColor &second);
// `color` drawn over the opaque `below`: what the eye sees of a wash.
QColor over(const QColor &color, const QColor &below);
// `color`, darkened as little as it takes to stand `ratio` apart from the
// lighter `other`: a text on a light surface, or a face under white text.
// The result is exact in 8-bit channels, as it is drawn.
QColor readable(const QColor &color, const QColor &other, double ratio = textContrast);
// A text colour as it is drawn on the palette's light surfaces: one darker
// than them is deepened until it can be read on the darkest (mint); a light
// one, meant for a dark face, is left as it is.
QColor textOnLight(const QColor &color);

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
inline constexpr int pickerHeight
    = 640; // shows several app rows under the suggestions, within the window's least height
inline constexpr int busyWidth = 120;
inline constexpr int busyHeight = 6;
inline constexpr int sheetWidth = 460;       // a sheet of one column: add device, signed-in devices, sign-up
inline constexpr int narrowSheetWidth = 400; // the parent PIN sheet
inline constexpr int listSheetHeight = 420;  // a sheet around a scrolling list of one-line rows
inline constexpr int wideSheetWidth = 620;   // a sheet of editable cards: the schedule
inline constexpr int wideSheetHeight = 520;
inline constexpr int largeIconSize = 24;    // an option card's icon
inline constexpr int badgeSize = 46;        // the circle behind an option card's icon
inline constexpr int shortFieldWidth = 200; // the widest a name field grows beside other controls
inline constexpr int chipWidth = 38;        // a day chip, at least
inline constexpr int chipHeight = 28;
inline constexpr int cardSpacing = 14;    // between the cards of a page, and of a row of cards
inline constexpr int lineSpacing = 2;     // between the lines of one entry
inline constexpr int headerDiscSize = 56; // the disc behind a screen's header icon
inline constexpr int headerIconSize = 30;
inline constexpr int linkPadding = 4;        // inside a borderless button; a settings row's icon lines up with its icon
inline constexpr int settingsRowPadding = 2; // above and below a row of the sidebar's settings
inline constexpr int titleLineSpacing = 4;   // between the lines of a title block
inline constexpr int tightSpacing = 8;       // between small buttons of a row, items of a compact column
inline constexpr int stackSpacing = 10;      // between the parts of a card's stack
inline constexpr int formSpacing = 14;       // between the parts of a sheet's column
inline constexpr int headerSpacing = 16;     // between a header's picture and its titles
inline constexpr int screenSpacing = 22;     // between the sections of a full-window column
inline constexpr int welcomeSpacing = 26;    // between the sections of the welcome screen
inline constexpr int screenMargin = 40;      // around a full-window column (welcome, sign-in)
inline constexpr int pairingMargin = 36;     // around the pairing screen's column
inline constexpr int statusMargin = 28;      // around the child's status column
inline constexpr int choiceCardPadding = 24; // inside a large choice card
inline constexpr int discSize = 70;          // the mint disc behind a choice card's icon
inline constexpr int discIconSize = 34;
inline constexpr int dotSize = 9;          // the connection dot
inline constexpr int gateWidth = 460;      // the parent gate sheet
inline constexpr int toastPadding = 14;    // inside the toast card
inline constexpr int toastLineSpacing = 3; // between the toast's title and body
inline constexpr int bannerPaddingX = 16;  // inside the in-window toast line
inline constexpr int bannerPaddingY = 10;
inline constexpr int smallIconSize = 16; // an icon inside a push button or field

} // namespace Theme
