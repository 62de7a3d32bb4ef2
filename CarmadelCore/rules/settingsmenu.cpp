/*
 * Ties the settings entries to their text values and supplies the language choices with their
 * labels. The reverse lookup runs each entry through rawValue(), so the two directions cannot
 * drift apart.
 */
#include "settingsmenu.h"

#include "texts/mactext.h"

namespace SettingsMenu {

QLatin1StringView rawValue(Item item)
{
    switch (item) {
    case Item::addDevice:
        return QLatin1StringView("addDevice");
    case Item::signedInDevices:
        return QLatin1StringView("signedInDevices");
    case Item::manageApps:
        return QLatin1StringView("manageApps");
    case Item::parentPin:
        return QLatin1StringView("parentPin");
    case Item::rememberLogin:
        return QLatin1StringView("rememberLogin");
    // Leaves the switch for the final return; with no default label, compilers can warn when a new
    // entry has no case.
    case Item::language:
        break;
    }
    return QLatin1StringView("language");
}

std::optional<Item> itemFromRawValue(QStringView rawValue)
{
    for (const Item item : items) {
        // Qualified because the parameter of the same name hides the function.
        if (rawValue == SettingsMenu::rawValue(item))
            return item;
    }
    return std::nullopt;
}

const QStringList &languageChoices()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QStringList choices = [] {
        QStringList list{DesktopLang::systemChoice};
        for (const DesktopLang lang : DesktopLang::allCases)
            list.append(lang.rawValue());
        return list;
    }();
    return choices;
}

QString languageLabel(const QString &choice, DesktopLang lang)
{
    // Each language under its own name, so that a parent who picked one they
    // cannot read finds their own.
    if (const auto named = DesktopLang::fromRawValue(choice))
        return named->nativeName();
    return MacText::t(QStringLiteral("settings.language_system"), {}, lang);
}

} // namespace SettingsMenu
