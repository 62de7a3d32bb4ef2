#pragma once

#include <QColor>

// The palette every screen draws with. Fixed colours: they do not follow the
// desktop's light or dark theme.
namespace Brand {

// light background surfaces
inline constexpr QColor cream{247, 247, 244};
// card surfaces
inline constexpr QColor paper{255, 255, 255};
// primary text, outlined buttons
inline constexpr QColor ink{32, 37, 43};
// secondary text and hints
inline constexpr QColor muted{89, 99, 110};
// accent; tint of primary buttons
inline constexpr QColor coral{217, 115, 91};
// text and icons on coral-tinted surfaces
inline constexpr QColor coralDark{185, 87, 58};
// light surface behind coral text
inline constexpr QColor coralTint{252, 239, 232};
// positive state, online, mascot fallback
inline constexpr QColor green{86, 131, 104};
// light positive surface
inline constexpr QColor mint{235, 243, 237};
// card borders and separators
inline constexpr QColor line{229, 227, 218};

// `color` with its alpha multiplied by `opacity`.
inline QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * float(opacity));
    return color;
}

} // namespace Brand
