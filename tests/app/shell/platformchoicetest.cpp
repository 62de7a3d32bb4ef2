/*
 * Tests how the list of Qt platforms follows from the environment and the command line, and how
 * the choice is put into words. PlatformChoice gets its arguments and a QProcessEnvironment filled
 * by each case, so the variables do not come from the session the tests run in. It gives back the
 * list, an argument vector that carries the list to Qt, and a report for the platform that was
 * taken in the end.
 */
#include "Shell/platformchoice.h"
#include "base/buildconfig.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

TEST(BuildConfig, TestsRunOnADevBuild)
{
    EXPECT_TRUE(BuildConfig::devBuild);
    // STREQ compares the characters, where EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(BuildConfig::bundleIdentifier, "com.carmadel.mac.dev");
    EXPECT_TRUE(QString::fromLatin1(BuildConfig::serverUrl).startsWith(QLatin1String("https://")));
}

// Qt tries the platforms in turn and ends in one that needs no display: an
// X server that cannot be reached, a Wayland plugin that is not installed or
// no display at all falls back to the next (the executable's own tests are in
// processtest.cpp and the desktop tests).
TEST(PlatformChoice, X11FirstWhereverTheSessionOffersItAndAlwaysAPlatformWithoutADisplayLast)
{
    struct Case
    {
        const char *session;
        const char *display;
        const char *waylandDisplay;
        const char *chosen;
        std::vector<const char *> arguments;
        const char *platforms;
        std::vector<const char *> passed; // after the program and the platform flag
    };
    // DISPLAY adds xcb, WAYLAND_DISPLAY adds wayland after it, and offscreen closes the list. A
    // choice replaces what the displays offer and still gets offscreen added, except for
    // xcb;minimal, which already ends in a platform that needs no display. On the command line the
    // last flag wins, with one dash or two: wayland and then vnc gives vnc;offscreen, over xcb
    // from the environment. The flags and their values are taken out, so --background and x
    // remain.
    const Case cases[] = {
        {"Wayland with XWayland", ":0", "wayland-0", nullptr, {}, "xcb;wayland;offscreen", {}},
        {"X11", ":0", nullptr, nullptr, {"--background"}, "xcb;offscreen", {"--background"}},
        {"Wayland without XWayland", nullptr, "wayland-0", nullptr, {}, "wayland;offscreen", {}},
        {"no display at all", nullptr, nullptr, nullptr, {}, "offscreen", {}},
        {"the user's choice", ":0", "wayland-0", "wayland", {}, "wayland;offscreen", {}},
        {"the user's choice without a display", nullptr, nullptr, "xcb", {}, "xcb;offscreen", {}},
        {"a choice that needs none is kept", ":0", nullptr, "xcb;minimal", {}, "xcb;minimal", {}},
        {"an empty choice is none", ":0", "wayland-0", "", {}, "xcb;wayland;offscreen", {}},
        {"the command line over the environment",
         ":0",
         nullptr,
         "xcb",
         {"--background", "-platform", "wayland", "--platform", "vnc", "x"},
         "vnc;offscreen",
         {"--background", "x"}},
        {"a flag without a value", ":0", nullptr, nullptr, {"-platform"}, "xcb;offscreen", {}},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        // A null value leaves the variable unset, which is a different input from the empty
        // QT_QPA_PLATFORM in one of the cases.
        const auto set = [&](const char *name, const char *value) {
            if (value)
                environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        };
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.waylandDisplay);
        set("QT_QPA_PLATFORM", c.chosen);
        // The casts are there for the type of argv; string literals must not be written through
        // these pointers.
        std::vector<char *> argv{const_cast<char *>("carmadel")};
        for (const char *argument : c.arguments)
            argv.push_back(const_cast<char *>(argument));
        PlatformChoice choice(int(argv.size()), argv.data(), environment);
        EXPECT_EQ(choice.platforms(), QString::fromLatin1(c.platforms)) << c.session;

        QStringList passed;
        for (int i = 0; i < choice.argc(); ++i)
            passed.append(QString::fromLocal8Bit(choice.argv()[i]));
        // The list goes right after the program name, ahead of the arguments that are passed on.
        QStringList expected{QStringLiteral("carmadel"), QStringLiteral("-platform"), QString::fromLatin1(c.platforms)};
        for (const char *argument : c.passed)
            expected.append(QString::fromLatin1(argument));
        EXPECT_EQ(passed, expected) << c.session;
        // As in main(), the vector has to end with a null pointer at index argc.
        EXPECT_EQ(choice.argv()[choice.argc()], nullptr) << c.session;
    }
}

// The log names the platform taken, what the choice rested on and the
// platforms that could not be opened before it.
TEST(PlatformChoice, TheReportSaysWhichPlatformAndWhy)
{
    struct Case
    {
        const char *display;
        const char *chosen;
        const char *taken;
        const char *report;
    };
    // The platform taken is an input here, so no display is opened. A platform that stands before
    // it in the list is named as one that could not be opened: with xcb;offscreen and offscreen
    // taken, that is xcb. Ending in offscreen also adds that there are no windows while the limits
    // still apply.
    const Case cases[] = {
        {":0", nullptr, "xcb", "DISPLAY=:0; chạy bằng xcb"},
        {"unix:/gone/X9", nullptr, "offscreen",
         "DISPLAY=unix:/gone/X9; không mở được xcb; chạy bằng offscreen: không có cửa sổ, giới hạn vẫn áp dụng"},
        {nullptr, nullptr, "offscreen",
         "không có DISPLAY hay WAYLAND_DISPLAY; chạy bằng offscreen: không có cửa sổ, giới hạn vẫn áp dụng"},
        {nullptr, "wayland", "offscreen",
         "người dùng chọn wayland (QT_QPA_PLATFORM); không mở được wayland; chạy bằng offscreen: không có cửa sổ, "
         "giới hạn vẫn áp dụng"},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        if (c.chosen)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.chosen));
        // A writable array and a closing null, as main() would receive them.
        char program[] = "carmadel";
        char *argv[] = {program, nullptr};
        const PlatformChoice choice(1, argv, environment);
        // The expected text holds Vietnamese letters, so it has to be read as UTF-8; Latin-1 would
        // turn each of their bytes into a character.
        EXPECT_EQ(choice.report(QString::fromLatin1(c.taken)), QString::fromUtf8(c.report)) << c.report;
    }
}
