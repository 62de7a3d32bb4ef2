/*
 * Runs lock-state texts through isLimited and decide in one table, then checks the command text
 * behind the two primary actions and the separate lock-now command.
 */
#include "rules/limitbuttons.h"

#include <gtest/gtest.h>

using LimitButtons::Decision;
using LimitButtons::Primary;

TEST(LimitButtons, ButtonsFollowTheReportedLockState)
{
    struct Case
    {
        std::optional<QString> lockState;
        bool limited;
        Decision decision;
    };
    // Matching is exact: LOCKED and TEMP_ALLOWED are limited, while lowercase "locked", unknown,
    // empty and absent states give the unlimited decision. The two limited states share
    // Primary::disable and differ in the second member, false for LOCKED and true for
    // TEMP_ALLOWED.
    const Case cases[] = {
        {std::nullopt, false, {Primary::enable, true}},
        {QStringLiteral("LOCKED"), true, {Primary::disable, false}},
        {QStringLiteral("TEMP_ALLOWED"), true, {Primary::disable, true}},
        {QStringLiteral("UNLOCKED"), false, {Primary::enable, true}},
        {QStringLiteral("PAUSED"), false, {Primary::enable, true}},
        {QStringLiteral("locked"), false, {Primary::enable, true}},
        {QString(), false, {Primary::enable, true}},
    };
    for (const Case &c : cases) {
        // An absent state gets its own text, so a failure tells it from the empty string.
        const QString what = c.lockState.value_or(QStringLiteral("(absent)"));
        EXPECT_EQ(LimitButtons::isLimited(c.lockState), c.limited) << qPrintable(what);
        EXPECT_EQ(LimitButtons::decide(c.lockState), c.decision) << qPrintable(what);
    }
}

TEST(LimitButtons, PrimaryButtonSendsItsCommand)
{
    EXPECT_EQ(LimitButtons::command(Primary::enable), QLatin1StringView("RESTORE_RESTRICTIONS"));
    EXPECT_EQ(LimitButtons::command(Primary::disable), QLatin1StringView("UNLOCK_ALL"));
    EXPECT_EQ(LimitButtons::lockNowCommand, QLatin1StringView("LOCK_APP"));
}
