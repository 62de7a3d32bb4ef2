/*
 * Checks ExtraAskRule::decide, which picks the form of the control a child uses to ask for more
 * time. The first test varies the lock type and the seconds left with everything else favourable;
 * the second fixes a lock that allows asking and varies the flags.
 */
#include "rules/extraaskrule.h"

#include <gtest/gtest.h>

using ExtraAskRule::Input;
using ExtraAskRule::Show;

namespace {
// Favourable input for the rule. The default of 600 seconds is above the limit for a temporary
// allowance, so a button shown with it comes from the lock type alone.
Input asking(const char *lockType, qint64 remainingSeconds = 600)
{
    return {.paired = true,
            .childScreen = true,
            .lockType = QString::fromLatin1(lockType),
            .remainingSeconds = remainingSeconds,
            .pending = false,
            .canRequestToday = true};
}
}

TEST(ExtraAskRule, LockTypeAndTimeLeftDecideWhetherTheChildMayAsk)
{
    struct Case
    {
        Input input;
        Show show;
    };
    // Time left matters for TEMP_ALLOWED, where asking opens below 300 seconds: 299 shows the
    // button, 300 does not, and an overrun of -5 still does. Lock types are matched with their
    // case, and unlisted ones hide the control.
    const Case cases[] = {
        {asking("MANUAL"), Show::button},
        {asking("SCHEDULE"), Show::button},
        {asking("TEMP_ALLOWED", 299), Show::button},
        {asking("TEMP_ALLOWED", -5), Show::button},
        {asking("TEMP_ALLOWED", 300), Show::hidden},
        {asking("PARENT_LOCK"), Show::hidden},
        {asking("PAUSED"), Show::hidden},
        {asking("NONE"), Show::hidden},
        {asking("LIMIT"), Show::hidden},
        {asking("manual"), Show::hidden},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtraAskRule::decide(c.input), c.show)
            << qPrintable(c.input.lockType) << " " << c.input.remainingSeconds;
}

TEST(ExtraAskRule, FormOfTheControl)
{
    struct Case
    {
        bool paired, childScreen, pending, canRequestToday;
        Show show;
    };
    // Pending wins over the daily allowance, so a waiting request is shown even when no further
    // one may be made today. Being unpaired or off the child screen hides the control even while a
    // request is pending.
    const Case cases[] = {
        {true, true, true, false, Show::pending}, {true, true, true, true, Show::pending},
        {true, true, false, true, Show::button},  {true, true, false, false, Show::usedToday},
        {false, true, true, true, Show::hidden},  {true, false, true, true, Show::hidden},
    };
    for (const Case &c : cases) {
        Input input = asking("MANUAL");
        input.paired = c.paired;
        input.childScreen = c.childScreen;
        input.pending = c.pending;
        input.canRequestToday = c.canRequestToday;
        EXPECT_EQ(ExtraAskRule::decide(input), c.show) << c.paired << c.childScreen << c.pending << c.canRequestToday;
    }
}
