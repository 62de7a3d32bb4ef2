/*
 * Looks up interface texts in the built-in table and chooses plural forms. The overloads without a
 * language ask for the current one and hand over to those that take it. count() turns its number
 * into a key suffix and then goes through t() like any other text.
 */
#include "mactext.h"

namespace MacText {

QString t(const QString &key, const Args &args)
{
    return t(key, args, DesktopLang::current());
}

QString t(const QString &key, const Args &args, DesktopLang lang)
{
    return TextTable::builtIn().text(key, args, lang);
}

PluralForm pluralForm(qint64 count, DesktopLang lang)
{
    switch (lang.value()) {
    case DesktopLang::en:
    case DesktopLang::es:
        return count == 1 ? PluralForm::one : PluralForm::other;
    case DesktopLang::fr:
    case DesktopLang::ptBR:
        // French and Brazilian Portuguese say 0 in the singular too.
        return count == 0 || count == 1 ? PluralForm::one : PluralForm::other;
    case DesktopLang::pl: {
        if (count == 1)
            return PluralForm::one;
        // Numbers ending in 2 to 4 take `few`, except 12 to 14: 22 gives units 2 and tens 22, so
        // `few`; 112 gives tens 12, so `other`.
        const qint64 units = count % 10;
        const qint64 tens = count % 100;
        return units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? PluralForm::few : PluralForm::other;
    }
    case DesktopLang::vi:
    case DesktopLang::zh:
    case DesktopLang::ko:
    case DesktopLang::id:
    case DesktopLang::zhHant:
        break;
    }
    return PluralForm::other;
}

QString count(const QString &key, qint64 count)
{
    // The qualified name is needed because the parameter `count` hides the function.
    return MacText::count(key, count, DesktopLang::current());
}

QString count(const QString &key, qint64 count, DesktopLang lang)
{
    const Args args{{QStringLiteral("a"), QString::number(count)}};
    switch (pluralForm(count, lang)) {
    case PluralForm::one:
        return t(key + QLatin1StringView("_one"), args, lang);
    case PluralForm::few:
        return t(key + QLatin1StringView("_few"), args, lang);
    case PluralForm::other:
        break;
    }
    return t(key, args, lang);
}

} // namespace MacText
