/*
 * Checks what a ChildState answers for a given moment and calendar: why it is locked, what it
 * reports, and when that will change. The cases share one fixed moment inside a school window and
 * alter a default state just as far as they need. Windows affect the reason and the forecasts only
 * while the schedule feature is on, so most tests hold a ScopedScheduleFeature; expireTemporary
 * looks at windows regardless. The last test turns the next change into a delay for checking
 * again.
 */
#include "rulestesting.h"

#include "rules/childstate.h"
#include "rules/enforcementschedule.h"

#include <gtest/gtest.h>

using namespace RulesTesting;

namespace {
// A fixed zone keeps the results independent of the machine's own zone and of clock changes.
const Calendar utc(QTimeZone::utc());
// A Monday morning; the "school" rule runs 08:00–12:00 every day.
const Date t = at("2026-12-14T10:00:00Z");
const ScheduleRule school = rule("school", "08:00", "12:00");
// The key joins the rule's id with the epoch second of the day's midnight, not of the window's
// start at 08:00. Each day's occurrence thus has its own key and can be lifted alone.
const ActiveWindow schoolToday{"school@" + QString::number(epoch("2026-12-14T00:00:00Z")), "school time",
                               at("2026-12-14T08:00:00Z"), at("2026-12-14T12:00:00Z")};

// Builds a case in one expression by applying the change to a default state.
ChildState state(std::function<void(ChildState &)> change)
{
    ChildState s;
    change(s);
    return s;
}
}

TEST(ChildState, ReasonFollowsPriority)
{
    // Without this guard the window cases would come out as Free, as the next test shows.
    ScopedScheduleFeature scheduleOn;
    struct Case
    {
        const char *name;
        ChildState state;
        ChildState::Reason reason;
    };
    // The order is pause, running allowance, manual lock, window, free. An allowance that ends
    // exactly at t no longer counts, so the manual lock shows through. A lifted key silences only
    // its own occurrence: "school@0" names another one and leaves today's window locking.
    const Case cases[] = {
        {"default", {}, LockReason::Free{}},
        {"pause wins over an allowance", state([](auto &s) {
             s.paused = true;
             s.tempAllowedUntil = t + 600;
         }),
         LockReason::Paused{}},
        {"allowance wins over a manual lock", state([](auto &s) {
             s.manualLock = true;
             s.tempAllowedUntil = t + 600;
         }),
         LockReason::TempAllowed{t + 600}},
        {"allowance ending now has ended", state([](auto &s) {
             s.manualLock = true;
             s.tempAllowedUntil = t;
         }),
         LockReason::Manual{}},
        {"manual wins over a window", state([](auto &s) {
             s.manualLock = true;
             s.scheduleRules = {school};
         }),
         LockReason::Manual{}},
        {"window", state([](auto &s) { s.scheduleRules = {school}; }), LockReason::Schedule{schoolToday}},
        {"lifted window", state([](auto &s) {
             s.scheduleRules = {school};
             s.suppressedScheduleKey = schoolToday.key;
         }),
         LockReason::Free{}},
        {"another occurrence lifted", state([](auto &s) {
             s.scheduleRules = {school};
             s.suppressedScheduleKey = "school@0";
         }),
         LockReason::Schedule{schoolToday}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.state.reason(t, utc), c.reason) << c.name;
        // The short answer must agree with the detailed reason, so that no caller sees a lock
        // without a cause.
        EXPECT_EQ(c.state.isLocked(t, utc), ChildState::isLocking(c.reason)) << c.name;
    }
}

TEST(ChildState, WindowsNeverLockWhileSchedulesAreSwitchedOff)
{
    const ChildState s = state([](auto &draft) { draft.scheduleRules = {school}; });
    EXPECT_EQ(s.reason(t, utc), ChildState::Reason(LockReason::Free{}));
    EXPECT_EQ(s.nextChange(t, utc), std::nullopt);
    // At 07:00 the window is still an hour away, and with schedules on it would be the next lock.
    EXPECT_EQ(s.nextLockAt(at("2026-12-14T07:00:00Z"), utc), std::nullopt);
}

TEST(ChildState, HeartbeatLockAndAskLockType)
{
    ScopedScheduleFeature scheduleOn;
    struct Case
    {
        const char *name;
        ChildState state;
        ChildState::HeartbeatLock lock;
        const char *askType;
    };
    // The number beside the state is the end in epoch seconds, with 0 where there is none to
    // report and -1 for a lock without an end. Fractions are cut off, so an allowance until t +
    // 600.9 is reported as t + 600. A pause reports 0 even while an allowance is running.
    const Case cases[] = {
        {"default", {}, {"UNLOCKED", 0}, "NONE"},
        {"paused",
         state([](auto &s) {
             s.paused = true;
             s.tempAllowedUntil = t + 600;
         }),
         {"PAUSED", 0},
         "PAUSED"},
        {"allowance",
         state([](auto &s) {
             s.manualLock = true;
             s.tempAllowedUntil = t + 600.9;
         }),
         {"TEMP_ALLOWED", t.wholeEpochSeconds() + 600},
         "TEMP_ALLOWED"},
        {"manual", state([](auto &s) { s.manualLock = true; }), {"LOCKED", -1}, "MANUAL"},
        {"manual by parent",
         state([](auto &s) {
             s.manualLock = true;
             s.parentLock = true;
         }),
         {"LOCKED", -1},
         "PARENT_LOCK"},
        {"manual, parent lock false",
         state([](auto &s) {
             s.manualLock = true;
             s.parentLock = false;
         }),
         {"LOCKED", -1},
         "MANUAL"},
        {"window",
         state([](auto &s) { s.scheduleRules = {school}; }),
         {"LOCKED", epoch("2026-12-14T12:00:00Z")},
         "SCHEDULE"},
    };
    for (const Case &c : cases) {
        // The heartbeat does not tell who set a manual lock; only askLockType separates
        // PARENT_LOCK from MANUAL, and a parentLock of false counts as MANUAL.
        EXPECT_EQ(c.state.heartbeatLock(t, utc), c.lock) << c.name;
        EXPECT_EQ(c.state.askLockType(t, utc), c.askType) << c.name;
    }
}

TEST(ChildState, NextChangeNextLockAndMascotTarget)
{
    ScopedScheduleFeature scheduleOn;
    const Date allowanceEnd = t + 600.5;
    // The mascot target rounds up, so 600.5 becomes 601 and the target never lies before the
    // allowance has ended. The heartbeat cuts off instead.
    const qint64 roundedEnd = t.wholeEpochSeconds() + 601;
    const Date nextSchool = at("2026-12-15T08:00:00Z");
    struct Case
    {
        const char *name;
        ChildState state;
        std::optional<Date> nextChange;
        std::optional<Date> nextLock;
        std::optional<MirukTarget> target;
    };
    // A change is not always a lock. An allowance with nothing behind it ends in a change but
    // gives no next lock, while one ending at about 10:10 runs into the window that lasts until
    // 12:00. In a lifted window the next change is today's end at 12:00, but the next lock comes
    // tomorrow at 08:00. Under a manual lock the window's end still counts as a change, though the
    // state stays locked.
    const Case cases[] = {
        {"default", {}, std::nullopt, std::nullopt, std::nullopt},
        {"paused allowance", state([&](auto &s) {
             s.paused = true;
             s.tempAllowedUntil = allowanceEnd;
         }),
         allowanceEnd, std::nullopt, std::nullopt},
        {"allowance ends into the manual lock", state([&](auto &s) {
             s.manualLock = true;
             s.tempAllowedUntil = allowanceEnd;
         }),
         allowanceEnd, allowanceEnd, MirukTarget{roundedEnd, "temp@" + QString::number(roundedEnd)}},
        {"allowance without a lock", state([&](auto &s) { s.tempAllowedUntil = allowanceEnd; }), allowanceEnd,
         std::nullopt, std::nullopt},
        {"allowance ends into a window", state([&](auto &s) {
             s.tempAllowedUntil = allowanceEnd;
             s.scheduleRules = {school};
         }),
         allowanceEnd, allowanceEnd, MirukTarget{roundedEnd, "temp@" + QString::number(roundedEnd)}},
        {"inside a window", state([](auto &s) { s.scheduleRules = {school}; }), schoolToday.end, std::nullopt,
         std::nullopt},
        {"inside a lifted window", state([](auto &s) {
             s.scheduleRules = {school};
             s.suppressedScheduleKey = schoolToday.key;
         }),
         schoolToday.end, nextSchool,
         MirukTarget{nextSchool.wholeEpochSeconds(), "sched@" + QString::number(nextSchool.wholeEpochSeconds())}},
        {"manual lock", state([](auto &s) {
             s.manualLock = true;
             s.scheduleRules = {school};
         }),
         schoolToday.end, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.state.nextChange(t, utc), c.nextChange) << c.name;
        EXPECT_EQ(c.state.nextLockAt(t, utc), c.nextLock) << c.name;
        EXPECT_EQ(c.state.mirukTarget(t, utc), c.target) << c.name;
    }
}

TEST(ChildState, ExpireTemporaryDropsWhatHasEnded)
{
    // The end itself is already outside the allowance, as in reason, so the one ending at t goes
    // and the one with a second left stays.
    ChildState ending = state([](auto &s) { s.tempAllowedUntil = t; });
    ChildState running = state([](auto &s) { s.tempAllowedUntil = t + 1; });
    ending.expireTemporary(t, utc);
    running.expireTemporary(t, utc);
    EXPECT_EQ(ending.tempAllowedUntil, std::nullopt);
    EXPECT_EQ(running.tempAllowedUntil, t + 1);

    // Whatever the schedule flag says, a lifted occurrence is kept only while
    // it is still in force.
    struct Case
    {
        const char *name;
        Date at;
        QString key;
        bool kept;
    };
    // The window's end is exclusive: at exactly 12:00 no occurrence is in force, so even the
    // matching key is dropped. A key for another occurrence goes too, although a window is
    // running.
    const Case cases[] = {
        {"same occurrence in force", t, schoolToday.key, true},
        {"another occurrence in force", t, "school@0", false},
        {"no window in force", at("2026-12-14T12:00:00Z"), schoolToday.key, false},
    };
    for (const Case &c : cases) {
        ChildState s = state([&](auto &draft) {
            draft.scheduleRules = {school};
            draft.suppressedScheduleKey = c.key;
        });
        s.expireTemporary(c.at, utc);
        EXPECT_EQ(s.suppressedScheduleKey.has_value(), c.kept) << c.name;
    }
}

TEST(EnforcementSchedule, WaitsHalfASecondPastTheNextChange)
{
    struct Case
    {
        std::optional<double> allowanceIn;
        std::optional<double> delay;
    };
    // Without a coming change there is no delay. Otherwise half a second is added, so 90 gives
    // 90.5, but the wait is at least one second: 0.2 would give 0.7 and becomes 1.0.
    const Case cases[] = {{std::nullopt, std::nullopt}, {0.2, 1.0}, {90, 90.5}};
    for (const Case &c : cases) {
        ChildState s;
        if (c.allowanceIn)
            s.tempAllowedUntil = t + *c.allowanceIn;
        EXPECT_EQ(EnforcementSchedule::nextCheckDelay(s, t, utc), c.delay);
    }
}
