#pragma once

#include "texts/desktoplang.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// The entries of the parent settings menu and its language choices.
namespace SettingsMenu {

enum class Item { addDevice, signedInDevices, manageApps, parentPin, rememberLogin, language };

// In display order.
inline constexpr std::array<Item, 6> items{
    Item::addDevice, Item::signedInDevices, Item::manageApps, Item::parentPin, Item::rememberLogin, Item::language,
};

// The entry's text value, equal to its name ("addDevice").
QLatin1StringView rawValue(Item item);
// Exactly one of the six text values; nothing otherwise.
std::optional<Item> itemFromRawValue(QStringView rawValue);

// "system" followed by the raw value of every interface language in menu
// order.
const QStringList &languageChoices();
// The label of a language choice: the language's own name ("Polski"), or the
// follow-the-system label written in `lang` for "system" and any other text.
QString languageLabel(const QString &choice, DesktopLang lang);

} // namespace SettingsMenu
