/*
 * Checks how schedule rules are read and stored, and how ScheduleEngine turns them into the window
 * in force and the next start. Rule times are texts that become minutes of the day. The engine
 * places those minutes on calendar days of a time zone, so the same kinds of case run in UTC,
 * where days are equally long, and in Berlin, where clock changes make them 23 or 25 hours.
 * Expected windows come from the window helper here and the rules from the shared rule helper, and
 * the two must agree on names.
 */
#include "rulestesting.h"

#include "rules/scheduleengine.h"
#include "support/scopedguards.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace RulesTesting;

namespace {
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The key joins the rule id with the epoch seconds of the local midnight on which the window
// opens, so an overnight window keeps one key on both sides of midnight. The " time" suffix has to
// match the name that the rule helper gives, or the comparisons fail.
ActiveWindow window(const QString &rule, const char *keyDay, const char *start, const char *end)
{
    return {rule + u'@' + QString::number(epoch(keyDay)), rule + QStringLiteral(" time"), at(start), at(end)};
}

const Calendar utc(QTimeZone::utc());
// Used for the tests of clock changes, which need a zone that has them.
const Calendar berlin(QTimeZone("Europe/Berlin"));
}

TEST(ScheduleRule, MinutesOfTheDay)
{
    struct Case
    {
        const char *text;
        std::optional<int> minutes;
    };
    // The first two readable parts are hours and minutes, as in 7 * 60 + 5 = 425, and seconds are
    // ignored. Empty parts are skipped and a sign is accepted, so "-0" is 0 while "-1" falls out
    // of range. Spaces make a part unreadable: " 8:30" keeps only 30, and one part is not enough.
    // The largest result is 1439, as "24:00" is refused.
    const Case cases[] = {
        {"7:5", 425},
        {"08:30:59", 510},
        {"00:00", 0},
        {"23:59", 1439},
        {"::8::30", 510},
        {"+8:-0", 480},
        // A part that does not read is dropped, and the next one takes its place.
        {"8:3a:30", 510},
        {"99999999999999999999:8:30", 510},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"-1:30", std::nullopt},
        {"12", std::nullopt},
        {" 8:30", std::nullopt},
        {"8 :30", std::nullopt},
        {"+:30", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScheduleRule::minutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

TEST(ScheduleRule, ReadsTheServerFormTolerantly)
{
    ScopedLangEnvironment english("en");
    // Only the two times are required. The id is made from them, the name is a translated default,
    // which is why the language is set above, and the days default to the whole week.
    const auto defaults = ScheduleRule::fromJson(parse(R"({"startTime":"21:00","endTime":"07:00"})"));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, (ScheduleRule{"21:00-07:00", "Break time", "21:00", "07:00", {1, 2, 3, 4, 5, 6, 7}, true}));

    struct Case
    {
        const char *json;
        QList<int> days;
        bool enabled;
    };
    // Numbers outside 1 to 7 are dropped one by one, while duplicates and order are kept. A wrong
    // type, even in one element such as 1.5, discards the whole list in favour of all seven days.
    // [0,9] leaves an empty list, which the engine also treats as unrestricted by weekday.
    const Case cases[] = {
        {R"({"daysOfWeek":[0,9]})", {}, true},
        {R"({"daysOfWeek":[3,3,8,1]})", {3, 3, 1}, true},
        {R"({"daysOfWeek":"1"})", {1, 2, 3, 4, 5, 6, 7}, true},
        {R"({"daysOfWeek":[1.5,2]})", {1, 2, 3, 4, 5, 6, 7}, true},
        {R"({"isEnabled":false})", {1, 2, 3, 4, 5, 6, 7}, false},
        {R"({"isEnabled":"no"})", {1, 2, 3, 4, 5, 6, 7}, true},
    };
    for (const Case &c : cases) {
        // The required keys are added to each case, so a row needs to hold only the field it
        // varies.
        QJsonObject json = parse(c.json);
        json.insert("id", "r");
        json.insert("name", "School");
        json.insert("startTime", "08:00");
        json.insert("endTime", "12:00");
        const auto read = ScheduleRule::fromJson(json);
        // Stops the test before the optional is dereferenced below.
        ASSERT_TRUE(read) << c.json;
        EXPECT_EQ(read->daysOfWeek, c.days) << c.json;
        EXPECT_EQ(read->isEnabled, c.enabled) << c.json;
        EXPECT_EQ(read->id, "r");
        EXPECT_EQ(read->name, "School");
    }
    EXPECT_FALSE(ScheduleRule::fromJson(parse(R"({"endTime":"07:00"})")));
    EXPECT_FALSE(ScheduleRule::fromJson(parse(R"({"startTime":800,"endTime":"07:00"})")));
    // Times are not checked when reading: such a rule is kept and inert.
    EXPECT_TRUE(ScheduleRule::fromJson(parse(R"({"startTime":"25:00","endTime":"07:00"})")));
}

TEST(ScheduleRule, WritesAllSixKeysAndReadsTheStoredFormStrictly)
{
    const ScheduleRule school{"r1", "School", "08:00", "12:00", {1, 5}, false};
    const QJsonObject json = school.toJson();
    EXPECT_EQ(json, parse(R"({"id":"r1","name":"School","startTime":"08:00","endTime":"12:00",
                             "daysOfWeek":[1,5],"isEnabled":false})"));
    // Both readers must accept what toJson writes. They part ways on damaged input, where fromJson
    // fills in defaults and fromStored refuses.
    EXPECT_EQ(ScheduleRule::fromJson(json), school);
    EXPECT_EQ(ScheduleRule::fromStored(json), school);

    // Removing one key at a time from a fresh copy shows that none of the six is optional in the
    // stored form.
    for (const char *key : {"id", "name", "startTime", "endTime", "daysOfWeek", "isEnabled"}) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(ScheduleRule::fromStored(missing)) << key;
    }
    for (const char *bad : {R"({"daysOfWeek":[1.5]})", R"({"daysOfWeek":["1"]})", R"({"isEnabled":"false"})"}) {
        // The bad value replaces the one under the same key in a complete object, so a refusal can
        // come only from that value. Each change must hold exactly one key, as only the first is
        // taken.
        QJsonObject wrong = json;
        const QJsonObject change = parse(bad);
        wrong.insert(change.begin().key(), change.begin().value());
        EXPECT_FALSE(ScheduleRule::fromStored(wrong)) << bad;
    }
}

// 2026-12-14 is a Monday.
TEST(ScheduleEngine, WindowInForceInUtc)
{
    // A rule built without days has an empty list and applies on any weekday, in contrast to the
    // Monday-only rule next to it.
    const QList<ScheduleRule> morning{rule("m", "08:00", "12:00")};
    const QList<ScheduleRule> mondayNight{rule("n", "21:00", "07:00", {1})};
    const QList<ScheduleRule> everyNight{rule("n", "21:00", "07:00")};
    struct Case
    {
        const char *name;
        QList<ScheduleRule> rules;
        const char *at;
        std::optional<ActiveWindow> window;
    };
    // The start belongs to the window and the end does not: 11:59:59 is inside, 12:00:00 is out.
    // An overnight window belongs to the day it opens, so the Monday rule holds on Tuesday at
    // 06:59 but not on Monday at 06:00, which would be Sunday's window. When windows overlap, list
    // order decides, not the start time. Rules with equal times, an unreadable time or the enabled
    // flag off never match.
    const Case cases[] = {
        {"same day, last second", morning, "2026-12-14T11:59:59Z",
         window("m", "2026-12-14T00:00:00Z", "2026-12-14T08:00:00Z", "2026-12-14T12:00:00Z")},
        {"same day, start", morning, "2026-12-14T08:00:00Z",
         window("m", "2026-12-14T00:00:00Z", "2026-12-14T08:00:00Z", "2026-12-14T12:00:00Z")},
        {"same day, end", morning, "2026-12-14T12:00:00Z", std::nullopt},
        {"overnight, evening", mondayNight, "2026-12-14T22:00:00Z",
         window("n", "2026-12-14T00:00:00Z", "2026-12-14T21:00:00Z", "2026-12-15T07:00:00Z")},
        {"overnight, morning after", mondayNight, "2026-12-15T06:59:00Z",
         window("n", "2026-12-14T00:00:00Z", "2026-12-14T21:00:00Z", "2026-12-15T07:00:00Z")},
        {"overnight, end", mondayNight, "2026-12-15T07:00:00Z", std::nullopt},
        {"overnight, morning of an unlisted evening", mondayNight, "2026-12-14T06:00:00Z", std::nullopt},
        {"overnight every day, the window of yesterday", everyNight, "2026-12-16T03:00:00Z",
         window("n", "2026-12-15T00:00:00Z", "2026-12-15T21:00:00Z", "2026-12-16T07:00:00Z")},
        {"first listed wins",
         {rule("a", "08:00", "09:00"), rule("b", "08:30", "23:00")},
         "2026-12-14T08:45:00Z",
         window("a", "2026-12-14T00:00:00Z", "2026-12-14T08:00:00Z", "2026-12-14T09:00:00Z")},
        {"other weekday", {rule("m", "08:00", "12:00", {2, 3})}, "2026-12-14T09:00:00Z", std::nullopt},
        {"sunday is seven",
         {rule("m", "08:00", "12:00", {7})},
         "2026-12-20T09:00:00Z",
         window("m", "2026-12-20T00:00:00Z", "2026-12-20T08:00:00Z", "2026-12-20T12:00:00Z")},
        {"inert rules",
         {rule("e", "08:00", "08:00"), rule("x", "25:00", "12:00"), rule("d", "08:00", "12:00", {}, false)},
         "2026-12-14T09:00:00Z",
         std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScheduleEngine(c.rules, utc).active(at(c.at)), c.window) << c.name;
}

TEST(ScheduleEngine, NextStartInUtc)
{
    using Start = ScheduleEngine::Start;
    struct Case
    {
        const char *name;
        QList<ScheduleRule> rules;
        const char *after;
        std::optional<Start> next;
    };
    // A start equal to the given moment does not count, so asking at 08:00 gives 08:00 tomorrow. A
    // Monday-only rule asked after its start needs a search seven days ahead, to the same weekday.
    // Being inside a window does not matter: at 03:00 the overnight rule still reports 21:00 that
    // evening. List order breaks ties only; otherwise the earliest start wins.
    const Case cases[] = {
        {"later today",
         {rule("m", "08:00", "12:00")},
         "2026-12-14T07:59:00Z",
         Start{at("2026-12-14T08:00:00Z"), "m time"}},
        {"strictly later",
         {rule("m", "08:00", "12:00")},
         "2026-12-14T08:00:00Z",
         Start{at("2026-12-15T08:00:00Z"), "m time"}},
        {"same weekday next week",
         {rule("m", "08:00", "12:00", {1})},
         "2026-12-14T09:00:00Z",
         Start{at("2026-12-21T08:00:00Z"), "m time"}},
        {"an overnight window starts in the evening",
         {rule("n", "21:00", "07:00")},
         "2026-12-14T03:00:00Z",
         Start{at("2026-12-14T21:00:00Z"), "n time"}},
        {"equal starts: first listed",
         {rule("a", "08:00", "09:00"), rule("b", "08:00", "10:00")},
         "2026-12-14T07:00:00Z",
         Start{at("2026-12-14T08:00:00Z"), "a time"}},
        {"earliest of all",
         {rule("a", "18:00", "19:00"), rule("b", "08:00", "10:00")},
         "2026-12-14T07:00:00Z",
         Start{at("2026-12-14T08:00:00Z"), "b time"}},
        {"disabled only", {rule("d", "08:00", "12:00", {}, false)}, "2026-12-14T07:00:00Z", std::nullopt},
        {"no rules", {}, "2026-12-14T07:00:00Z", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScheduleEngine(c.rules, utc).nextStart(at(c.after)), c.next) << c.name;
}

// Windows are the start of the local day plus minutes: on a day of a clock
// change they keep that offset from midnight, not the wall-clock time.
TEST(ScheduleEngine, WindowsAcrossDaylightSavingChangesInBerlin)
{
    const QList<ScheduleRule> early{rule("e", "01:00", "04:00")};
    const QList<ScheduleRule> night{rule("n", "22:00", "06:00")};
    struct Case
    {
        const char *name;
        QList<ScheduleRule> rules;
        const char *at;
        std::optional<ActiveWindow> window;
    };
    // Bounds count elapsed minutes from the opening day's midnight. In spring 04:00 is 240 minutes
    // after 00:00+01:00, which is 05:00+02:00. An overnight end adds a full 24 hours to the same
    // midnight, 1440 + 360 = 1800 minutes, and not 360 to the next one. Whether a window is in
    // force goes by the clock reading instead: 04:30 in spring is outside although the bound would
    // be 05:00, and 05:00 in autumn is inside although the window's end is that very moment.
    const Case cases[] = {
        // 2026-03-29: 02:00 CET becomes 03:00 CEST; the day has 23 hours.
        {"spring, inside", early, "2026-03-29T03:30:00+02:00",
         window("e", "2026-03-29T00:00:00+01:00", "2026-03-29T01:00:00+01:00", "2026-03-29T05:00:00+02:00")},
        {"spring, wall clock past the minutes", early, "2026-03-29T04:30:00+02:00", std::nullopt},
        {"spring, overnight morning part", night, "2026-03-29T05:00:00+02:00",
         window("n", "2026-03-28T00:00:00+01:00", "2026-03-28T22:00:00+01:00", "2026-03-29T07:00:00+02:00")},
        {"spring, overnight evening part", night, "2026-03-29T23:00:00+02:00",
         window("n", "2026-03-29T00:00:00+01:00", "2026-03-29T23:00:00+02:00", "2026-03-30T07:00:00+02:00")},
        // 2026-10-25: 03:00 CEST becomes 02:00 CET; the day has 25 hours.
        {"autumn, inside", early, "2026-10-25T02:30:00+02:00",
         window("e", "2026-10-25T00:00:00+02:00", "2026-10-25T01:00:00+02:00", "2026-10-25T03:00:00+01:00")},
        {"autumn, the repeated hour", early, "2026-10-25T02:30:00+01:00",
         window("e", "2026-10-25T00:00:00+02:00", "2026-10-25T01:00:00+02:00", "2026-10-25T03:00:00+01:00")},
        {"autumn, overnight morning part", night, "2026-10-25T05:00:00+01:00",
         window("n", "2026-10-24T00:00:00+02:00", "2026-10-24T22:00:00+02:00", "2026-10-25T05:00:00+01:00")},
        {"autumn, overnight evening part", night, "2026-10-25T22:30:00+01:00",
         window("n", "2026-10-25T00:00:00+02:00", "2026-10-25T21:00:00+01:00", "2026-10-26T05:00:00+01:00")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScheduleEngine(c.rules, berlin).active(at(c.at)), c.window) << c.name;
}

TEST(ScheduleEngine, NextStartAcrossDaylightSavingChangesInBerlin)
{
    using Start = ScheduleEngine::Start;
    // The short spring day puts 23:30 past midnight, behind tomorrow's 00:10.
    const QList<ScheduleRule> lateAndEarly{rule("late", "23:30", "23:45"), rule("early", "00:10", "01:00")};
    // 23:30 is 1410 minutes after midnight, which on this day falls at 00:30+02:00 on the 30th,
    // twenty minutes after the early rule's start. Starts must therefore be compared across days;
    // stopping at the first day with a match would give the wrong rule.
    EXPECT_EQ(ScheduleEngine(lateAndEarly, berlin).nextStart(at("2026-03-29T12:00:00+02:00")),
              (Start{at("2026-03-30T00:10:00+02:00"), "early time"}));
    // On the long autumn day 23:30 is 22:30 on the clock.
    EXPECT_EQ(ScheduleEngine({rule("late", "23:30", "23:45")}, berlin).nextStart(at("2026-10-25T12:00:00+01:00")),
              (Start{at("2026-10-25T22:30:00+01:00"), "late time"}));
}
