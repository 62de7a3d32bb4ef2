/*
 * Checks the notice a child sees after a parent's command: its title, its body and what it says
 * about the computer being limited. ParentActionNotice::make takes the command, the child's state
 * and the current moment, so the helpers build those from a type, a payload and one state field.
 * The title follows the payload, while the body for extra time follows the allowance left in the
 * state. One test also runs the command processor first, to hold the notice to the minutes that
 * were really applied.
 */
#include "rulestesting.h"

#include "rules/commandprocessor.h"
#include "rules/parentactionnotice.h"
#include "support/scopedguards.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace RulesTesting;

namespace {

const Calendar utc(QTimeZone::utc());
// A fixed moment keeps the minutes left exact, since allowances are set relative to it and the
// same value is passed to make.
const Date now = at("2026-12-14T10:00:00Z");

// The payload must be a JSON object. Anything else becomes an empty one, and the case would then
// test the default minutes.
IncomingCommand command(const char *type, const char *payload = "{}")
{
    return {"c1", type, QJsonDocument::fromJson(payload).object(), 0, 900};
}

// No value leaves tempAllowedUntil unset, while zero or a negative number sets it to now or to a
// past moment. The cases need both, as an unset end and an expired one take different routes to
// the same empty body.
ChildState withAllowance(std::optional<double> secondsLeft)
{
    ChildState state;
    if (secondsLeft)
        state.tempAllowedUntil = now + *secondsLeft;
    return state;
}

// Without a value the state has no app list at all, which is not the same as an empty list. The
// notice counts it as 0 apps.
ChildState withApps(std::optional<QStringList> apps)
{
    ChildState state;
    state.managedApps = apps;
    return state;
}
}

TEST(ParentActionNotice, TitlesAndBodies)
{
    // The expected texts are English, so the guard has to stay alive until the last comparison in
    // this test.
    ScopedLangEnvironment english("en");
    const ChildState none;
    struct Case
    {
        IncomingCommand command;
        ChildState state;
        std::optional<ParentActionNotice> notice;
    };
    // Minutes left round up: 29 * 60 + 10 seconds reads as 30 min and 20 seconds as 1 min, while
    // zero or less gives no time-left text. Without minutes in the payload the title says 15. A
    // number written as text, "15", is read, but "4 5" is not and the next key is used. Command
    // types and the mode are case-sensitive: "temp" gives the plain unlock notice even with
    // tempMinutes present, and "grant_extra_time" gives none.
    const Case cases[] = {
        {command("GRANT_EXTRA_TIME", R"({"grantedMinutes":30})"), withAllowance(29 * 60 + 10),
         ParentActionNotice{"Your parents added 30 min", "You have 30 min left."}},
        {command("GRANT_EXTRA_TIME"), none, ParentActionNotice{"Your parents added 15 min", ""}},
        {command("GRANT_EXTRA_TIME"), withAllowance(-5), ParentActionNotice{"Your parents added 15 min", ""}},
        {command("GRANT_EXTRA_TIME"), withAllowance(0), ParentActionNotice{"Your parents added 15 min", ""}},
        {command("GRANT_EXTRA_TIME"), withAllowance(20),
         ParentActionNotice{"Your parents added 15 min", "You have 1 min left."}},
        // The title says what was applied: the clamped minutes, from the
        // first key that reads as a number.
        {command("GRANT_EXTRA_TIME", R"({"grantedMinutes":5000})"), withAllowance(180 * 60),
         ParentActionNotice{"Your parents added 1440 min", "You have 180 min left."}},
        {command("GRANT_EXTRA_TIME", R"({"grantedMinutes":0})"), withAllowance(60),
         ParentActionNotice{"Your parents added 1 min", "You have 1 min left."}},
        {command("GRANT_EXTRA_TIME", R"({"grantedMinutes":"4 5","minutes":20})"), withAllowance(20 * 60),
         ParentActionNotice{"Your parents added 20 min", "You have 20 min left."}},
        {command("REDUCE_EXTRA_TIME", R"({"minutes":15})"), none,
         ParentActionNotice{"Your parents removed 15 min", "Extra time is over."}},
        {command("REDUCE_EXTRA_TIME", R"({"minutes":"15"})"), withAllowance(10 * 60),
         ParentActionNotice{"Your parents removed 15 min", "You have 10 min left."}},
        {command("LOCK_APP"), none,
         ParentActionNotice{"Your parents turned on limits", "Apps on the limited list will be closed."}},
        {command("DEVICE_LOCK"), none,
         ParentActionNotice{"Your parents turned on limits", "Apps on the limited list will be closed."}},
        {command("REQUEST_IMMEDIATE_RESTRICTION"), none,
         ParentActionNotice{"Your parents turned on limits", "Apps on the limited list will be closed."}},
        {command("RESTORE_RESTRICTIONS"), none,
         ParentActionNotice{"Your parents turned limits back on", "Apps on the limited list will be closed."}},
        {command("UNLOCK_APP", R"({"mode":"TEMP"})"), withAllowance(15 * 60),
         ParentActionNotice{"Your parents gave you 15 more min", "You have 15 min left."}},
        {command("RELEASE_RESTRICTION", R"({"mode":"TEMP","tempMinutes":3000})"), none,
         ParentActionNotice{"Your parents gave you 1440 more min", ""}},
        {command("UNLOCK_APP", R"({"mode":"temp","tempMinutes":30})"), none,
         ParentActionNotice{"Your parents unlocked this device", "You can use the device."}},
        {command("RELEASE_RESTRICTION"), none,
         ParentActionNotice{"Your parents unlocked this device", "You can use the device."}},
        {command("UNLOCK_ALL"), none,
         ParentActionNotice{"Your parents turned off limits",
                            "You can use the device until your parents turn limits back on."}},
        {command("UPDATE_APP_POLICY"), withApps(QStringList{"a", "b", "c", "d"}),
         ParentActionNotice{"Your parents changed the limited apps", "4 apps are on the list now."}},
        {command("UPDATE_APP_POLICY"), withApps(QStringList{"a"}),
         ParentActionNotice{"Your parents changed the limited apps", "1 app is on the list now."}},
        {command("UPDATE_APP_POLICY"), withApps(std::nullopt),
         ParentActionNotice{"Your parents changed the limited apps", "0 apps are on the list now."}},
        {command("APPLY_POLICY"), none, std::nullopt},
        {command("QUERY_STATUS"), none, std::nullopt},
        {command("REQUEST_APP_INVENTORY"), none, std::nullopt},
        {command("grant_extra_time"), none, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto notice = ParentActionNotice::make(c.command, c.state, now);
        // The payload is printed too, because many rows share a command type and the type alone
        // would not tell which one failed.
        EXPECT_EQ(notice, c.notice) << c.command.type.toStdString() << " "
                                    << QJsonDocument(c.command.payload).toJson(QJsonDocument::Compact).toStdString()
                                    << " gave "
                                    << (notice ? notice->title + " / " + notice->body : "nothing").toStdString();
    }
}

TEST(ParentActionNotice, GrantTitleMatchesWhatTheProcessorApplied)
{
    ScopedLangEnvironment english("en");
    // The first key reads as a number, so -20 is used and raised to 1. The 30 in the second key is
    // not a fallback for a value out of range.
    const IncomingCommand grant = command("GRANT_EXTRA_TIME", R"({"grantedMinutes":-20,"minutes":30})");
    ChildState state;
    // The processor runs before the notice is made, and both get the same command and state
    // object, so the two minute counts can be compared directly.
    const CommandOutcome outcome = CommandProcessor::apply(grant, state, now, now, utc);
    // The outcome's detail is expected in Vietnamese although the English guard is in force; the
    // notice title below is in English.
    EXPECT_TRUE(outcome.detail.startsWith("macOS: đã thêm 1 phút"));
    EXPECT_EQ(ParentActionNotice::make(grant, state, now)->title, "Your parents added 1 min");
}

// A notice is shown only while the computer is as it tells: a lock while
// limited, an unlock or extra time while free.
TEST(ParentActionNotice, WhatANoticeTellsOfTheComputer)
{
    // No value means the notice claims neither state. That holds for REDUCE_EXTRA_TIME, which may
    // leave time over or end it, and also for RESTORE_RESTRICTIONS, although LOCK_APP with the
    // same body text does claim a limited computer.
    const std::pair<const char *, std::optional<bool>> cases[] = {
        {"LOCK_APP", true},
        {"DEVICE_LOCK", true},
        {"REQUEST_IMMEDIATE_RESTRICTION", true},
        {"GRANT_EXTRA_TIME", false},
        {"UNLOCK_APP", false},
        {"RELEASE_RESTRICTION", false},
        {"UNLOCK_ALL", false},
        {"REDUCE_EXTRA_TIME", std::nullopt},
        {"RESTORE_RESTRICTIONS", std::nullopt},
        {"UPDATE_APP_POLICY", std::nullopt},
    };
    for (const auto &[type, limited] : cases)
        EXPECT_EQ(ParentActionNotice::tellsLimited(command(type)), limited) << type;
}
