#pragma once

#include <QStringList>

class QWidget;

// Faults a reader would see in a laid-out widget tree: a visible label whose
// text needs more room than it got (its width, and for wrapped text the
// height for that width), a button narrower than its one-line title (cut, or
// wrapped onto a second line), a combo box whose current text or longest
// entry is wider than the field the style gives it, an empty line edit whose
// placeholder is cut, an icon drawn as the question-mark fallback, a widget
// reaching past its visible parent to the left or right, or below it outside
// a scroll area, a widget that asks for room laid out with none, a list row
// given less height than it asks for or cut by the list's viewport when the
// list asked for all its rows, text a widget or a list's delegate paints
// past its room or elided, a clickable card that takes clicks on only part of its rectangle. Each
// fault is one line naming the widget and its place. Lay out and settle
// `root` first. Widgets of other windows (sheets) are left to a check of
// their own.
namespace LayoutCheck {

QStringList faults(QWidget &root);

// Every text `root` shows, drawn by a label, a field, a button or a list's
// delegate, under 4.5:1 of contrast with the background it is drawn on (the
// colour around it in a picture of `root`). Disabled controls are exempt.
QStringList contrastFaults(QWidget &root);

// Every control of `root` a person can use (a button, field, switch, list or
// anything else the Tab key stops at) that a screen reader could not name:
// no accessible name, a name that drops part of the title shown (an
// ampersand read as a mnemonic), a choice of an exclusive group not heard as
// a radio button, or, for a button that shows only an icon, no tooltip; and
// a sheet without a name.
QStringList unnamedControls(QWidget &root);

// Walks the Tab key's focus chain through `window`'s widgets, as a person at
// the keyboard does, and names every widget that takes the focus without
// showing it: a frame or ring in the palette's accent (coral) that it does
// not draw while another widget has the focus. `window` must be shown.
QStringList focusFaults(QWidget &window);

} // namespace LayoutCheck
