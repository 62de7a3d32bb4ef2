/*
 * Checks that the tests run with the development build's settings, and which Qt platform list
 * overlayPlatform() derives from the display variables. The environments are built in memory, so
 * the session the tests run in has no influence.
 */
#include "Shell/overlayplatform.h"
#include "base/buildconfig.h"

#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

TEST(BuildConfig, TestsRunOnADevBuild)
{
    EXPECT_TRUE(BuildConfig::devBuild);
    EXPECT_STREQ(BuildConfig::bundleIdentifier, "com.carmadel.mac.dev");
    EXPECT_TRUE(QString::fromLatin1(BuildConfig::serverUrl).startsWith(QLatin1String("https://")));
}

// Qt tries the platforms in turn: an X server that cannot be reached falls
// back to the next (the executable's own test is in processtest.cpp).
TEST(OverlayPlatform, X11FirstWhereverTheSessionOffersItUnlessTheUserChose)
{
    struct Case
    {
        const char *session;
        const char *display;
        const char *waylandDisplay;
        const char *chosen;
        const char *platform;
    };
    // With both displays X11 comes first and Wayland second; with Wayland alone the answer is
    // empty, as it is when the user named a platform.
    const Case cases[] = {
        {"Wayland with XWayland", ":0", "wayland-0", nullptr, "xcb;wayland;offscreen"},
        {"X11", ":0", nullptr, nullptr, "xcb;offscreen"},
        {"Wayland without XWayland", nullptr, "wayland-0", nullptr, ""},
        {"the user's choice", ":0", "wayland-0", "wayland", ""},
        {"an empty choice is none", ":0", "wayland-0", "", "xcb;wayland;offscreen"},
        {"no display at all", nullptr, nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        // A null value leaves the variable unset, which keeps it distinct from the empty
        // QT_QPA_PLATFORM in one of the cases.
        const auto set = [&](const char *name, const char *value) {
            if (value)
                environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        };
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.waylandDisplay);
        set("QT_QPA_PLATFORM", c.chosen);
        EXPECT_EQ(overlayPlatform(environment), QString::fromLatin1(c.platform)) << c.session;
    }
}
