#pragma once

#include "texts/desktoplang.h"

#include <QFont>
#include <QStringList>

// The interface font: Noto, chosen per interface language so that Han
// characters take their regional forms. Sizes are device-independent pixels.
// Noto Sans draws its digits at equal widths, so countdowns do not jitter.
namespace UiFont {

// The font families for `lang`, most preferred first.
QStringList families(DesktopLang lang);

// A font of `pixelSize` and `weight` for the interface language in force now.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QFont font(qreal pixelSize, QFont::Weight weight, DesktopLang lang);

} // namespace UiFont
