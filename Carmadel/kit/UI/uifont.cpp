/*
 * Builds a QFont from a language's family list, a rounded pixel size and a weight; the
 * two-argument overload supplies the current language.
 */
#include "uifont.h"

#include <QtMath>

namespace UiFont {

QStringList families(DesktopLang lang)
{
    const QString latin = QStringLiteral("Noto Sans");
    switch (lang.value()) {
    case DesktopLang::zh:
        return {QStringLiteral("Noto Sans CJK SC"), latin};
    case DesktopLang::zhHant:
        return {QStringLiteral("Noto Sans CJK TC"), latin};
    case DesktopLang::ko:
        return {QStringLiteral("Noto Sans CJK KR"), latin};
    default:
        return {latin};
    }
}

QFont font(qreal pixelSize, QFont::Weight weight)
{
    return font(pixelSize, weight, DesktopLang::current());
}

QFont font(qreal pixelSize, QFont::Weight weight, DesktopLang lang)
{
    QFont result;
    result.setFamilies(families(lang));
    // QFont takes whole pixel sizes above zero, so 12.6 becomes 13, and 0.3, which rounds to 0, is
    // raised to 1.
    result.setPixelSize(qMax(1, qRound(pixelSize)));
    result.setWeight(weight);
    return result;
}

} // namespace UiFont
