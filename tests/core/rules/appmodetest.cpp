/*
 * Checks that each mode's raw text reads back to the same mode, that near misses in case or
 * spacing give none, and that a mode hashes like its text.
 */
#include "rules/appmode.h"

#include <gtest/gtest.h>

TEST(AppMode, RawTextsReadBackExactly)
{
    for (const AppMode mode : {AppMode::parent, AppMode::child, AppMode::solo})
        EXPECT_EQ(AppModes::fromRawValue(AppModes::rawValue(mode)), mode);
    EXPECT_EQ(AppModes::rawValue(AppMode::solo), QStringLiteral("solo"));
    for (const char *other : {"Parent", "CHILD", "", " solo"})
        EXPECT_EQ(AppModes::fromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
    EXPECT_EQ(qHash(AppMode::child), qHash(QStringLiteral("child")));
}
