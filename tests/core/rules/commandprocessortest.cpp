/*
 * Exercises CommandProcessor::apply, which takes a command, a ChildState, the local time, the
 * server time and a calendar, changes the state in place and returns a CommandOutcome. The tests
 * cover the checks made ahead of the command itself (repeated id, expiry, creation order), then
 * the effect of the command types, then the limits on minutes and on stored results. Handled
 * commands are recorded in state.processed even when they fail, so a state that is reused between
 * calls carries history with it. Most comparisons are of whole outcomes or whole states, so an
 * unintended change to another field also fails.
 */
#include "rulestesting.h"

#include "rules/commandprocessor.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace RulesTesting;

namespace {

const Calendar utc(QTimeZone::utc());
// A Monday morning inside the "school" window (08:00–12:00 every day).
const Date now = at("2026-12-14T10:00:00Z");
const ScheduleRule school = rule("school", "08:00", "12:00");
// A window occurrence is named by the rule id and the epoch of the midnight that starts its day,
// not of the 08:00 start. The test calendar is UTC, so that midnight is a UTC one.
const QString schoolKey = "school@" + QString::number(epoch("2026-12-14T00:00:00Z"));

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Builds a command with a fresh id from a counter, so two calls with equal arguments are not taken
// for a repeat of one command. The default creation time 0 means none is known, which switches off
// both the expiry check and the ordering check; tests of those pass their own.
IncomingCommand command(const QString &type, const char *payload = "{}", qint64 created = 0, qint64 ttl = 900)
{
    static int next = 0;
    return {QStringLiteral("cmd-%1").arg(++next), type, parse(payload), created, ttl};
}

CommandOutcome applied(const QString &detail, CommandSideEffect effect)
{
    return {"APPLIED", detail, effect, false};
}

CommandOutcome failed(const QString &detail)
{
    return {"FAILED", detail, CommandSideEffect::none, false};
}

// These texts are compared character by character with the processor's detail, so a change of
// wording there has to be made here too.
const QString expiredDetail = "macOS: lệnh đã quá hạn khi tới máy nên không áp dụng";
const QString olderDetail = "macOS: đã có lệnh mới hơn được áp dụng, bỏ qua lệnh cũ";

// Applies at `now` with the server clock equal to the local one.
CommandOutcome apply(const IncomingCommand &c, ChildState &state)
{
    return CommandProcessor::apply(c, state, now, now, utc);
}

// Compares states through their JSON form, so a difference shows as readable text and covers what
// toJson writes.
QByteArray bytes(const ChildState &state)
{
    return QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
}
}

// GoogleTest finds this printer by argument-dependent lookup, which is why it stands outside the
// unnamed namespace. Without it a failed comparison would dump the outcome as raw bytes. The
// effect is printed as its enum number.
void PrintTo(const CommandOutcome &outcome, std::ostream *out)
{
    *out << "{" << outcome.state.toStdString() << ", \"" << outcome.detail.toStdString() << "\", effect "
         << int(outcome.effect) << (outcome.duplicate ? ", duplicate}" : "}");
}

TEST(CommandProcessor, DuplicateLeavesStateUntouched)
{
    // None of the three is applied: the first two were created shortly after epoch 0 and are long
    // expired at now, and the third has an unknown type. Failed and unsupported results must be
    // remembered as well.
    for (const IncomingCommand &c : {command("GRANT_EXTRA_TIME", R"({"minutes":30})", 1000),
                                     command("LOCK_APP", "{}", 1, 0), command("NOT_A_COMMAND")}) {
        ChildState state;
        const CommandOutcome first = apply(c, state);
        const ChildState afterFirst = state;
        // The repeat comes ten minutes later, so a processed entry rewritten with the new time
        // would show in the byte comparison. The answer repeats the first state and detail but
        // carries no side effect. The extra parentheses below keep the macro from splitting the
        // braces at their commas.
        const CommandOutcome second = CommandProcessor::apply(c, state, now + 600, now + 600, utc);
        EXPECT_EQ(second, (CommandOutcome{first.state, first.detail, CommandSideEffect::none, true}))
            << c.type.toStdString();
        EXPECT_EQ(bytes(state), bytes(afterFirst)) << c.type.toStdString();
    }
}

TEST(CommandProcessor, ExpiryEdges)
{
    constexpr qint64 maxInt64 = std::numeric_limits<qint64>::max();
    struct Case
    {
        const char *name;
        qint64 created;
        qint64 ttl;
        double serverEpoch;
        bool expired;
    };
    // The lifetime is raised to at least one second, and a command expires once the whole server
    // second is greater than creation plus lifetime. With 1000 and 0 the limit is 1001: 1001.9
    // still counts as 1001 and passes, 1002 does not. In the last row the sum must not wrap to a
    // negative limit, which would make the command look expired.
    const Case cases[] = {
        {"at the limit", 1000, 0, 1001, false},
        {"within the second", 1000, 0, 1001.9, false},
        {"past the limit", 1000, 0, 1002, true},
        {"negative lifetime counts as one second", 1000, -50, 1001, false},
        {"regular lifetime", 1000, 900, 1901, true},
        {"no creation time", 0, 0, 1e9, false},
        {"negative creation time", -5, 0, 1e9, false},
        {"sum beyond 64 bits", maxInt64 - 10, maxInt64, 1e9, false},
    };
    for (const Case &c : cases) {
        ChildState state;
        const Date serverNow = Date::fromEpoch(c.serverEpoch);
        // Only the server time varies between rows while the local now stays fixed, so the result
        // shows that expiry is measured on the server's clock.
        const CommandOutcome outcome
            = CommandProcessor::apply(command("QUERY_STATUS", "{}", c.created, c.ttl), state, now, serverNow, utc);
        EXPECT_EQ(outcome.detail == expiredDetail, c.expired) << c.name;
        // An expired command is recorded too, so that its repeat is recognised.
        EXPECT_EQ(state.processed.size(), 1) << c.name;
    }
}

TEST(CommandProcessor, LockGroupCommandsAreOrderedByCreationTime)
{
    // One state is shared by all the steps, and each step depends on the stamp left in
    // lastLockCommandEpoch by those before it.
    ChildState state;
    // The server's clock is just past the creation times used here.
    const auto apply = [&state](const IncomingCommand &c) {
        return CommandProcessor::apply(c, state, now, Date::fromEpoch(2100), utc);
    };
    EXPECT_EQ(apply(command("LOCK_APP", "{}", 2000)).state, "APPLIED");
    // An equal creation time is accepted; a command is refused only if it is strictly older than
    // the stamp. After the unlock at 2001, the grant at 2000 is therefore refused and paused keeps
    // the value set by UNLOCK_ALL.
    EXPECT_EQ(apply(command("LOCK_APP", "{}", 2000)).state, "APPLIED");
    EXPECT_EQ(apply(command("UNLOCK_ALL", "{}", 2001)).state, "APPLIED");
    EXPECT_EQ(apply(command("GRANT_EXTRA_TIME", "{}", 2000)), failed(olderDetail));
    EXPECT_TRUE(state.paused);

    // A refused reduction still moves the stamp.
    EXPECT_EQ(apply(command("REDUCE_EXTRA_TIME", R"({"minutes":20})", 3000)).state, "FAILED");
    EXPECT_EQ(state.lastLockCommandEpoch, 3000);
    EXPECT_EQ(apply(command("LOCK_APP", "{}", 2500)), failed(olderDetail));

    // Commands outside the group, and commands without a creation time, are
    // neither checked nor stamped.
    EXPECT_EQ(apply(command("QUERY_STATUS", "{}", 2500)).state, "APPLIED");
    EXPECT_EQ(apply(command("LOCK_APP", "{}", 0)).state, "APPLIED");
    EXPECT_EQ(apply(command("QUERY_STATUS", "{}", 2050)).state, "APPLIED");
    EXPECT_EQ(state.lastLockCommandEpoch, 3000);
}

TEST(CommandProcessor, CommandTypes)
{
    // The starting values are chosen to differ from what the commands write. For example,
    // parentLock is false rather than empty, so both setting it to true and clearing it can be
    // seen.
    ChildState before;
    before.paused = true;
    before.tempAllowedUntil = now + 600;
    before.parentLock = false;
    before.suppressedScheduleKey = "old@0";
    before.scheduleRules = {school};

    const CommandOutcome locked
        = applied("macOS: đã bật giới hạn, ứng dụng trong danh sách bị đóng (không khóa toàn bộ máy)",
                  CommandSideEffect::sendHeartbeat);
    const CommandOutcome unlocked = applied("macOS: đã mở giới hạn (khung giờ đang chạy được bỏ qua đến khi kết thúc)",
                                            CommandSideEffect::sendHeartbeat);
    struct Case
    {
        IncomingCommand command;
        CommandOutcome outcome;
        std::function<void(ChildState &)> change;
    };
    // The suppressed key is not touched, so "old@0" is expected to survive a lock.
    const auto lock = [](ChildState &s) {
        s.paused = false;
        s.manualLock = true;
        s.parentLock = true;
        s.tempAllowedUntil.reset();
    };
    // The command runs at 10:00, inside the school window, so that occurrence is suppressed. The
    // paused flag stays as it was, unlike with a lock.
    const auto unlock = [](ChildState &s) {
        s.manualLock = false;
        s.parentLock.reset();
        s.tempAllowedUntil.reset();
        s.suppressedScheduleKey = schoolKey;
    };
    const auto unchanged = [](ChildState &) {};
    // Each change describes the full expected effect on the state, starting from before. Temporary
    // mode needs UNLOCK_APP with a textual mode, matched without regard to case;
    // RELEASE_RESTRICTION ignores it and a numeric mode is a plain unlock. With no minutes given,
    // 15 are added to the 10 still running, which gives the 25 in the message. Type names are
    // case-sensitive, so lock_app is unsupported.
    const Case cases[] = {
        {command("LOCK_APP"), locked, lock},
        {command("DEVICE_LOCK"), locked, lock},
        {command("REQUEST_IMMEDIATE_RESTRICTION"), locked, lock},
        {command("RESTORE_RESTRICTIONS"), applied("macOS: đã bật lại giới hạn", CommandSideEffect::sendHeartbeat),
         [](ChildState &s) {
             s.paused = false;
             s.manualLock = true;
             s.parentLock.reset();
             s.suppressedScheduleKey.reset();
             s.tempAllowedUntil.reset();
         }},
        {command("UNLOCK_APP"), unlocked, unlock},
        {command("RELEASE_RESTRICTION", R"({"mode":"temp","tempMinutes":30})"), unlocked, unlock},
        {command("UNLOCK_APP", R"({"mode":1})"), unlocked, unlock},
        {command("UNLOCK_APP", R"({"mode":"TEMP"})"),
         applied("macOS: đã thêm 15 phút, còn 25 phút, hết giờ tự áp lại giới hạn", CommandSideEffect::sendHeartbeat),
         [](ChildState &s) {
             s.paused = false;
             s.manualLock = true;
             s.tempAllowedUntil = now + 600 + 15 * 60;
         }},
        {command("UNLOCK_ALL"), applied("macOS: đã tắt mọi giới hạn trên máy này", CommandSideEffect::sendHeartbeat),
         [](ChildState &s) {
             s.paused = true;
             s.manualLock = false;
             s.parentLock.reset();
             s.tempAllowedUntil.reset();
         }},
        {command("APPLY_POLICY"), applied("macOS: đang tải lại lịch của thiết bị", CommandSideEffect::refreshPolicy),
         unchanged},
        {command("REQUEST_APP_INVENTORY"),
         applied("macOS: đang gửi lại danh sách ứng dụng", CommandSideEffect::uploadInventory), unchanged},
        {command("QUERY_STATUS"), applied("macOS: đã gửi trạng thái", CommandSideEffect::sendHeartbeat), unchanged},
        {command("lock_app"),
         {"UNSUPPORTED", "macOS chưa hỗ trợ lệnh lock_app", CommandSideEffect::none, false},
         unchanged},
    };
    for (const Case &c : cases) {
        ChildState state = before;
        ChildState expected = before;
        c.change(expected);
        // The result is stored under the command id with the local time, whatever the outcome.
        // These commands have no creation time, so lastLockCommandEpoch is expected to stay
        // unchanged.
        expected.processed.insert(c.command.commandId, {c.outcome.state, c.outcome.detail, now});
        EXPECT_EQ(apply(c.command, state), c.outcome) << c.command.type.toStdString();
        EXPECT_EQ(bytes(state), bytes(expected)) << c.command.type.toStdString();
    }

    // Outside a window an unlock lifts no occurrence.
    ChildState evening = before;
    CommandProcessor::apply(command("UNLOCK_APP"), evening, at("2026-12-14T20:00:00Z"), now, utc);
    EXPECT_EQ(evening.suppressedScheduleKey, std::nullopt);
}

TEST(CommandProcessor, GrantLimits)
{
    struct Case
    {
        const char *payload;
        std::optional<double> runningFor;
        double until;
        const char *detail;
    };
    // A grant is clamped to 1 to 1440 minutes, and the total left is then capped at 180 minutes,
    // or 10800 seconds. The message reports the clamped grant and the real remainder, so 170
    // running minutes plus 30 read as 30 added and 180 left. Keys are tried in the order
    // grantedMinutes, tempMinutes, minutes, skipping unreadable values, with 15 as the last
    // resort. Remaining time is rounded up: 40 minutes 30 seconds reads as 41. An allowance that
    // ended 10 seconds ago adds nothing, so 30 minutes count from now.
    const Case cases[] = {
        {R"({"grantedMinutes":0})", std::nullopt, 60, "đã thêm 1 phút, còn 1 phút"},
        {R"({"grantedMinutes":5000})", std::nullopt, 10800, "đã thêm 1440 phút, còn 180 phút"},
        {R"({"grantedMinutes":1e20})", std::nullopt, 10800, "đã thêm 1440 phút, còn 180 phút"},
        {R"({"grantedMinutes":"45"})", std::nullopt, 2700, "đã thêm 45 phút, còn 45 phút"},
        {R"({"grantedMinutes":"4 5","tempMinutes":20,"minutes":25})", std::nullopt, 1200,
         "đã thêm 20 phút, còn 20 phút"},
        {R"({"grantedMinutes":"4 5","minutes":25})", std::nullopt, 1500, "đã thêm 25 phút, còn 25 phút"},
        {R"({"grantedMinutes":"4 5"})", std::nullopt, 900, "đã thêm 15 phút, còn 15 phút"},
        {R"({"minutes":30})", 170 * 60, 10800, "đã thêm 30 phút, còn 180 phút"},
        {R"({"minutes":30})", 10 * 60 + 30, 40 * 60 + 30, "đã thêm 30 phút, còn 41 phút"},
        {R"({"minutes":30})", -10, 1800, "đã thêm 30 phút, còn 30 phút"},
    };
    for (const Case &c : cases) {
        ChildState state;
        state.paused = true;
        state.parentLock = true;
        if (c.runningFor)
            state.tempAllowedUntil = now + *c.runningFor;
        const CommandOutcome outcome = apply(command("GRANT_EXTRA_TIME", c.payload), state);
        EXPECT_EQ(outcome,
                  applied(QStringLiteral("macOS: %1, hết giờ tự áp lại giới hạn").arg(c.detail),
                          CommandSideEffect::sendHeartbeat))
            << c.payload;
        EXPECT_EQ(state.tempAllowedUntil, now + c.until) << c.payload;
        // A grant ends a pause and puts the manual lock in place, so that the restriction returns
        // when the time runs out. The parent lock is left alone.
        EXPECT_FALSE(state.paused);
        EXPECT_TRUE(state.manualLock);
        EXPECT_EQ(state.parentLock, true);
    }
}

TEST(CommandProcessor, ReduceLimits)
{
    struct Case
    {
        const char *payload;
        std::optional<double> runningFor;
        CommandOutcome outcome;
        std::optional<double> until;
    };
    // The amount is checked before the running time, and text that is no number counts as 0. An
    // allowance that ends exactly now is no longer running, and the refusal leaves its stored end
    // in place. Taking 30 minutes from 20 or from exactly 30 clears the end time instead of
    // leaving one in the past. From 3001 seconds, 1201 remain, which rounds up to 21 minutes.
    const Case cases[] = {
        {R"({"minutes":20})", 3600, failed("macOS: số phút bớt không hợp lệ (20)"), 3600},
        {R"({"minutes":"lots"})", 3600, failed("macOS: số phút bớt không hợp lệ (0)"), 3600},
        {R"({"minutes":30})", std::nullopt, failed("macOS: máy không đang trong giờ được thêm nên không có gì để bớt"),
         std::nullopt},
        {R"({"minutes":30})", 0, failed("macOS: máy không đang trong giờ được thêm nên không có gì để bớt"), 0},
        {R"({"minutes":30})", 20 * 60,
         applied("macOS: đã bớt 30 phút, hết giờ được thêm", CommandSideEffect::sendHeartbeat), std::nullopt},
        {R"({"minutes":30})", 30 * 60,
         applied("macOS: đã bớt 30 phút, hết giờ được thêm", CommandSideEffect::sendHeartbeat), std::nullopt},
        {R"({"minutes":"30"})", 50 * 60 + 1,
         applied("macOS: đã bớt 30 phút, còn 21 phút", CommandSideEffect::sendHeartbeat), 20 * 60 + 1},
    };
    for (const Case &c : cases) {
        ChildState state;
        state.manualLock = true;
        if (c.runningFor)
            state.tempAllowedUntil = now + *c.runningFor;
        EXPECT_EQ(apply(command("REDUCE_EXTRA_TIME", c.payload), state), c.outcome) << c.payload;
        // An until of 0 is a present value meaning now; an empty one means that no end time is
        // stored.
        EXPECT_EQ(state.tempAllowedUntil, c.until ? std::optional(now + *c.until) : std::nullopt) << c.payload;
        EXPECT_TRUE(state.manualLock);
    }
}

TEST(CommandProcessor, PendingRowPayloadAsText)
{
    // Here the payload is JSON inside a string, so the minutes are found only if fromPendingRow
    // parses that inner text. The row has no created_at, hence no expiry.
    const auto row = IncomingCommand::fromPendingRow(
        parse(R"({"command_id":"p1","type":"REDUCE_EXTRA_TIME","payload":"{\"minutes\":30}"})"));
    ASSERT_TRUE(row);
    ChildState state;
    state.tempAllowedUntil = now + 50 * 60;
    EXPECT_EQ(apply(*row, state), applied("macOS: đã bớt 30 phút, còn 20 phút", CommandSideEffect::sendHeartbeat));
}

TEST(CommandProcessor, AppListPayload)
{
    ChildState state;
    state.otherModeApps = QStringList{"org.example.old"};
    // Surrounding spaces, tabs and no-break spaces are trimmed, but the line break in the last id
    // is kept. The empty string, the number and two of the ids are left out, and the rest is
    // stored sorted without repeats. The message still says 4, because the id that occurs twice is
    // counted twice, while 3 are stored.
    const IncomingCommand list = command("UPDATE_APP_POLICY", R"({"managedPackages":[" \tcom.hnc.Discord\u00a0 ",
        "com.carmadel.mac", "com.apple.Safari", "com.apple.finder", "", 42, "com.hnc.Discord", "org.x\n"],
        "restrictionMode":"ALLOWLIST"})");
    EXPECT_EQ(
        apply(list, state),
        applied("macOS: đã lưu danh sách quản lý: 4 ứng dụng (chế độ ALLOWLIST)", CommandSideEffect::uploadInventory));
    EXPECT_EQ(state.managedApps, (QStringList{"com.apple.Safari", "com.hnc.Discord", "org.x\n"}));
    EXPECT_EQ(state.otherModeApps, QStringList());
    EXPECT_EQ(state.restrictionMode, "ALLOWLIST");

    // An empty array is a valid list and clears the stored one. The mode must match exactly, so
    // lower-case allowlist falls back to BLOCKLIST.
    apply(command("UPDATE_APP_POLICY", R"({"managedPackages":[],"restrictionMode":"allowlist"})"), state);
    EXPECT_EQ(state.managedApps, QStringList());
    EXPECT_EQ(state.restrictionMode, "BLOCKLIST");

    const ChildState kept = state;
    EXPECT_EQ(apply(command("UPDATE_APP_POLICY", R"({"managedPackages":"com.hnc.Discord"})"), state),
              failed("macOS: lệnh thiếu danh sách ứng dụng (managedPackages)"));
    // The failed command has added its own result, so that field is put back before checking that
    // nothing else changed.
    state.processed = kept.processed;
    EXPECT_EQ(state, kept);
}

TEST(CommandProcessor, KeepsTheNewest200Results)
{
    ChildState state;
    // Since 7 and 200 share no factor, i * 7 % 200 gives each entry its own second, from 0 to 199.
    // The oldest is thus unambiguous: old-0 at now - 1000, whereas old-1 is at now - 993 and stays
    // when the 201st result pushes one out.
    for (int i = 0; i < 200; ++i)
        state.processed.insert(QStringLiteral("old-%1").arg(i), {"APPLIED", "", now - 1000 + (i * 7 % 200)});
    apply(command("QUERY_STATUS"), state);
    EXPECT_EQ(state.processed.size(), 200);
    // old-0 was handled first (now - 1000).
    EXPECT_FALSE(state.processed.contains("old-0"));
    EXPECT_TRUE(state.processed.contains("old-1"));
}
