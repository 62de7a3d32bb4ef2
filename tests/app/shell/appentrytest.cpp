#include "base/buildconfig.h"

#include <QString>

#include <gtest/gtest.h>

TEST(BuildConfig, TestsRunOnADevBuild)
{
    EXPECT_TRUE(BuildConfig::devBuild);
    EXPECT_STREQ(BuildConfig::bundleIdentifier, "com.carmadel.mac.dev");
    EXPECT_TRUE(QString::fromLatin1(BuildConfig::serverUrl).startsWith(QLatin1String("https://")));
}
