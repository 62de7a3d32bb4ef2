/*
 * Checks which folder an update is installed to, and which exit status and script a relaunch uses.
 * The running copy's own path wins unless it lies in a transient place; then the first acceptable
 * candidate in list order is taken, and /opt/Carmadel is the answer when none is left.
 */
#include "update/updateinstalltarget.h"
#include "update/updaterelaunchplan.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateInstallTarget, ReplacesTheRunningCopyUnlessItRunsFromATransientPlace)
{
    const QString slot = QStringLiteral("/home/kim/.local/share/Carmadel/previous/Carmadel");
    const QString appImage = QStringLiteral("/tmp/.mount_CarmadXYZ/usr");
    const QString usb = QStringLiteral("/media/kim/USB/Carmadel");
    const QString usbRun = QStringLiteral("/run/media/kim/USB/Carmadel");
    const QString home = QStringLiteral("/home/kim/.local/opt/Carmadel");
    // In the slot row the slot itself, the USB copy and the relative path are passed over in turn;
    // home comes fourth and wins over /opt/Carmadel2 behind it.
    const struct
    {
        const char *name;
        QString current;
        QStringList candidates;
        QString expected;
    } cases[] = {
        {"ordinary copy", home, {QStringLiteral("/opt/Other")}, home},
        {"a folder named media elsewhere",
         QStringLiteral("/home/kim/media/Carmadel"),
         {},
         QStringLiteral("/home/kim/media/Carmadel")},
        {"slot: first clean registered copy",
         slot,
         {slot, usb, QStringLiteral("relative/Carmadel"), home, QStringLiteral("/opt/Carmadel2")},
         home},
        {"AppImage mount", appImage, {appImage, home}, home},
        {"removable media", usb, {usbRun, home}, home},
        {"no clean copy",
         usbRun,
         {slot, appImage, QStringLiteral("/mnt/disk/Carmadel")},
         QStringLiteral("/opt/Carmadel")},
        {"no copy at all", slot, {}, QStringLiteral("/opt/Carmadel")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateInstallTarget::resolve(c.current, c.candidates), c.expected) << c.name;

    EXPECT_TRUE(UpdateInstallTarget::isInPreviousSlot(slot));
    // The USB copy is transient too, but it must not be mistaken for the slot.
    EXPECT_FALSE(UpdateInstallTarget::isInPreviousSlot(usb));
}

TEST(UpdateRelaunchPlan, ForcedExitStatusFollowsTheAgent)
{
    EXPECT_EQ(UpdateRelaunchPlan::fallbackExitCode(true), 75);
    EXPECT_EQ(UpdateRelaunchPlan::fallbackExitCode(false), 0);
    // The flag changes the exit status alone, never the script.
    EXPECT_EQ(UpdateRelaunchPlan::shellScript(true), UpdateRelaunchPlan::shellScript(false));
}

} // namespace
