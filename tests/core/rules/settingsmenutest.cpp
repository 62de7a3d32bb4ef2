/*
 * Pins the settings menu as the user meets it: the order of its entries and their text values, the
 * order of the language choices, and the label shown for a choice.
 */
#include "rules/settingsmenu.h"

#include <gtest/gtest.h>

using SettingsMenu::Item;

TEST(SettingsMenu, EntriesInDisplayOrderWithTheirTextValues)
{
    const char *const names[]
        = {"addDevice", "signedInDevices", "manageApps", "parentPin", "rememberLogin", "language"};
    // The sizes must match before the loop, which indexes both arrays with the same counter.
    ASSERT_EQ(SettingsMenu::items.size(), std::size(names));
    for (std::size_t i = 0; i < SettingsMenu::items.size(); ++i) {
        const Item item = SettingsMenu::items[i];
        // Text and item are checked in both directions, so a value cannot be renamed on one side
        // only.
        EXPECT_EQ(SettingsMenu::rawValue(item), QLatin1StringView(names[i]));
        EXPECT_EQ(SettingsMenu::itemFromRawValue(QString::fromLatin1(names[i])), item);
    }
    // The lookup is case-sensitive, and unknown or empty text gives no item instead of a default.
    EXPECT_EQ(SettingsMenu::itemFromRawValue(u"AddDevice"), std::nullopt);
    EXPECT_EQ(SettingsMenu::itemFromRawValue(u""), std::nullopt);
}

TEST(SettingsMenu, LanguageChoicesStartWithTheSystem)
{
    EXPECT_EQ(SettingsMenu::languageChoices(),
              (QStringList{"system", "vi", "en", "zh", "es", "pt-BR", "fr", "ko", "id", "zh-Hant", "pl"}));
}

TEST(SettingsMenu, LanguageLabels)
{
    struct Case
    {
        const char *choice;
        DesktopLang lang;
        QString label;
    };
    // Unknown choices get the system label, and so does "pt-br", because case counts. Only that
    // label follows the language in force, as the English and Vietnamese rows for "system" show.
    const Case cases[] = {
        // Each language under its own name, whatever the one in force.
        {"pt-BR", DesktopLang::en, QStringLiteral("Português (Brasil)")},
        {"ko", DesktopLang::ko, QStringLiteral("한국어")},
        {"vi", DesktopLang::fr, QStringLiteral("Tiếng Việt")},
        {"pl", DesktopLang::zh, QStringLiteral("Polski")},
        {"zh", DesktopLang::pl, QStringLiteral("简体中文")},
        {"system", DesktopLang::en, QStringLiteral("System default")},
        {"xx", DesktopLang::en, QStringLiteral("System default")},
        {"pt-br", DesktopLang::en, QStringLiteral("System default")},
        {"system", DesktopLang::vi, QStringLiteral("Theo hệ thống")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsMenu::languageLabel(QString::fromLatin1(c.choice), c.lang), c.label) << c.choice;
}
