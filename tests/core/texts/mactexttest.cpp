#include "texts/mactext.h"

#include <gtest/gtest.h>

namespace {

TEST(MacText, FillsPlaceholdersOfAKnownKey)
{
    EXPECT_EQ(MacText::t("settings.title", {}, DesktopLang::en), "Settings");
    EXPECT_EQ(MacText::t("dur.hm", {{"a", "2"}, {"b", "5"}}, DesktopLang::en), "2 h 5 min");
}

} // namespace
