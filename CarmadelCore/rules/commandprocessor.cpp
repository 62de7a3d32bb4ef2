/*
 * Turns one parent command into changes of the child state and an outcome to acknowledge. apply
 * first looks the command id up among the stored results. A new command goes through evaluate,
 * which checks expiry and order, and then byType, which picks the rule that edits the state.
 * remember stores the outcome last, refusals included, so a repeated delivery is answered without
 * running a rule again. The lock, unlock and grant rules work on the same few fields, so a change
 * to one rule must be checked against what the others set or clear.
 */
#include "commandprocessor.h"

#include "apprestrictionpolicy.h"
#include "commandtype.h"
#include "scheduleengine.h"

#include "base/json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace CommandProcessor {

namespace {
const QString applied = QStringLiteral("APPLIED");
const QString failed = QStringLiteral("FAILED");

// The detail texts travel to the parents with the acknowledgement, as they are.
namespace Detail {
const QString expired = QStringLiteral("macOS: lệnh đã quá hạn khi tới máy nên không áp dụng");
const QString superseded = QStringLiteral("macOS: đã có lệnh mới hơn được áp dụng, bỏ qua lệnh cũ");
const QString locked
    = QStringLiteral("macOS: đã bật giới hạn, ứng dụng trong danh sách bị đóng (không khóa toàn bộ máy)");
const QString restored = QStringLiteral("macOS: đã bật lại giới hạn");
const QString unlocked = QStringLiteral("macOS: đã mở giới hạn (khung giờ đang chạy được bỏ qua đến khi kết thúc)");
const QString unlockedAll = QStringLiteral("macOS: đã tắt mọi giới hạn trên máy này");
const QString granted = QStringLiteral("macOS: đã thêm %1 phút, còn %2 phút, hết giờ tự áp lại giới hạn");
const QString badReduction = QStringLiteral("macOS: số phút bớt không hợp lệ (%1)");
const QString nothingToReduce = QStringLiteral("macOS: máy không đang trong giờ được thêm nên không có gì để bớt");
const QString reduced = QStringLiteral("macOS: đã bớt %1 phút, còn %2 phút");
const QString reducedToNothing = QStringLiteral("macOS: đã bớt %1 phút, hết giờ được thêm");
const QString policyReload = QStringLiteral("macOS: đang tải lại lịch của thiết bị");
const QString noAppList = QStringLiteral("macOS: lệnh thiếu danh sách ứng dụng (managedPackages)");
const QString appListSaved = QStringLiteral("macOS: đã lưu danh sách quản lý: %1 ứng dụng (chế độ %2)");
const QString inventoryResent = QStringLiteral("macOS: đang gửi lại danh sách ứng dụng");
const QString statusSent = QStringLiteral("macOS: đã gửi trạng thái");
const QString unsupported = QStringLiteral("macOS chưa hỗ trợ lệnh ");
} // namespace Detail

constexpr int keptResults = 200;
constexpr qint64 defaultGrantMinutes = 15;
// Limits how far past the present an allowance may end, not how much a single grant adds.
constexpr double maxAllowanceSeconds = 3 * 3600;

CommandOutcome outcome(const QString &state, const QString &detail, CommandSideEffect effect)
{
    return {state, detail, effect, false};
}

// Minutes from now to `end`, rounded up to a whole minute.
qint64 minutesUntil(Date end, Date now)
{
    // 31 seconds left gives 1 and 61 seconds gives 2, so an allowance that still runs is not
    // reported as 0 minutes.
    return Json::saturatingInt64(std::ceil((end - now) / 60.0));
}

// An absent end, or one equal to `now`, counts as not running.
bool isRunning(const std::optional<Date> &allowanceEnd, Date now)
{
    return allowanceEnd && *allowanceEnd > now;
}

// Horizontal white space: space separators and tabs. Line breaks stay.
QString trimmedHorizontally(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // For a text of blanks alone, `begin` has reached `end`, so the length is 0 and the result is
    // empty.
    return text.sliced(begin, end - begin);
}

CommandOutcome grant(qint64 minutes, ChildState &state, Date now)
{
    const qint64 added = std::clamp<qint64>(minutes, 1, 1440);
    // A running allowance is extended from its end; an absent or finished one starts at `now`.
    // With 100 minutes left, a grant of 30 ends 130 minutes from now; with 170 left it would reach
    // 200, and the cap cuts that to 180.
    const Date base = isRunning(state.tempAllowedUntil, now) ? *state.tempAllowedUntil : now;
    const Date until = std::min(base + double(added) * 60, now + maxAllowanceSeconds);
    state.tempAllowedUntil = until;
    state.paused = false;
    // The limits are switched on underneath the allowance, so that they apply again when it ends,
    // as the detail text tells the parents. parentLock keeps its value.
    state.manualLock = true;
    return outcome(applied, Detail::granted.arg(added).arg(minutesUntil(until, now)), CommandSideEffect::sendHeartbeat);
}

// Granted minutes that remain are lost. Unlike restore, this leaves suppressedScheduleKey as it
// is.
CommandOutcome lock(ChildState &state)
{
    state.paused = false;
    state.manualLock = true;
    state.parentLock = true;
    state.tempAllowedUntil.reset();
    return outcome(applied, Detail::locked, CommandSideEffect::sendHeartbeat);
}

// Clears both exceptions that an earlier unlock or grant may have left, the skipped schedule
// window and the allowance. It also clears parentLock, which lock sets.
CommandOutcome restore(ChildState &state)
{
    state.paused = false;
    state.manualLock = true;
    state.parentLock.reset();
    state.suppressedScheduleKey.reset();
    state.tempAllowedUntil.reset();
    return outcome(applied, Detail::restored, CommandSideEffect::sendHeartbeat);
}

CommandOutcome unlock(ChildState &state, Date now, const Calendar &calendar)
{
    state.manualLock = false;
    state.parentLock.reset();
    state.tempAllowedUntil.reset();
    // Only the window active at `now` is skipped, by its key; the schedule rules themselves stay.
    // With no active window the stored key is cleared, so no old key is left behind.
    const auto window = ScheduleEngine(state.scheduleRules, calendar).active(now);
    state.suppressedScheduleKey = window ? std::optional(window->key) : std::nullopt;
    return outcome(applied, Detail::unlocked, CommandSideEffect::sendHeartbeat);
}

// paused stays set until lock, restore or grant clears it; a plain unlock or a reduction leaves it
// alone.
CommandOutcome unlockAll(ChildState &state)
{
    state.paused = true;
    state.manualLock = false;
    state.parentLock.reset();
    state.tempAllowedUntil.reset();
    return outcome(applied, Detail::unlockedAll, CommandSideEffect::sendHeartbeat);
}

CommandOutcome reduce(qint64 minutes, ChildState &state, Date now)
{
    // This also refuses the 0 that reducedMinutes gives when the number does not read. Both
    // refusals return before the allowance is touched.
    if (minutes != 15 && minutes != 30 && minutes != 60)
        return outcome(failed, Detail::badReduction.arg(minutes), CommandSideEffect::none);
    if (!isRunning(state.tempAllowedUntil, now))
        return outcome(failed, Detail::nothingToReduce, CommandSideEffect::none);
    // With 40 minutes left, taking 30 leaves 10. Taking 60 would put the end before `now`, so the
    // allowance is removed instead of being kept with a past end.
    const Date newEnd = *state.tempAllowedUntil - double(minutes) * 60;
    if (newEnd > now) {
        state.tempAllowedUntil = newEnd;
        return outcome(applied, Detail::reduced.arg(minutes).arg(minutesUntil(newEnd, now)),
                       CommandSideEffect::sendHeartbeat);
    }
    state.tempAllowedUntil.reset();
    return outcome(applied, Detail::reducedToNothing.arg(minutes), CommandSideEffect::sendHeartbeat);
}

CommandOutcome updateAppList(const QJsonObject &payload, ChildState &state)
{
    const QJsonValue packages = payload.value(QStringLiteral("managedPackages"));
    // Checked before anything is written, so a command without a list changes nothing. An empty
    // list is accepted and empties managedApps.
    if (!packages.isArray())
        return outcome(failed, Detail::noAppList, CommandSideEffect::none);
    QStringList kept;
    const QJsonArray elements = packages.toArray();
    for (const QJsonValue &element : elements) {
        // Elements that are not texts, blank ids and protected apps are skipped one by one; the
        // rest of the list still applies.
        if (!element.isString())
            continue;
        const QString id = trimmedHorizontally(element.toString());
        if (!id.isEmpty() && !AppRestrictionPolicy::isProtected(id))
            kept.append(id);
    }
    // A missing or unknown mode falls back to the blocklist.
    const bool allow = payload.value(QStringLiteral("restrictionMode")).toString() == RestrictionMode::allowlist;
    const QString mode = allow ? RestrictionMode::allowlist : RestrictionMode::blocklist;

    QStringList managed = kept;
    // Sorting gives the same stored list for the same apps, whatever order the command named them
    // in.
    managed.sort();
    managed.removeDuplicates();
    state.otherModeApps = QStringList();
    state.managedApps = managed;
    state.restrictionMode = mode;
    return outcome(applied, Detail::appListSaved.arg(kept.size()).arg(mode), CommandSideEffect::uploadInventory);
}

// The type is compared exactly; one that matches no branch is answered as unsupported and leaves
// the state alone.
CommandOutcome byType(const IncomingCommand &command, ChildState &state, Date now, const Calendar &calendar)
{
    const QString &type = command.type;
    if (CommandType::isLock(type))
        return lock(state);
    if (type == CommandType::restoreRestrictions)
        return restore(state);
    // With "mode" "TEMP" an unlock takes the same path as extra time and sets manualLock, which a
    // plain unlock clears.
    if (CommandType::isUnlock(type))
        return isTempUnlock(command) ? grant(grantedMinutes(command), state, now) : unlock(state, now, calendar);
    if (type == CommandType::grantExtraTime)
        return grant(grantedMinutes(command), state, now);
    if (type == CommandType::reduceExtraTime)
        return reduce(reducedMinutes(command), state, now);
    if (type == CommandType::unlockAll)
        return unlockAll(state);
    // The state is not changed here. The outcome already says applied, while the effect asks the
    // agent to do the reload afterwards.
    if (type == CommandType::applyPolicy)
        return outcome(applied, Detail::policyReload, CommandSideEffect::refreshPolicy);
    if (type == CommandType::updateAppPolicy)
        return updateAppList(command.payload, state);
    if (type == CommandType::requestAppInventory)
        return outcome(applied, Detail::inventoryResent, CommandSideEffect::uploadInventory);
    if (type == CommandType::queryStatus)
        return outcome(applied, Detail::statusSent, CommandSideEffect::sendHeartbeat);
    return outcome(QStringLiteral("UNSUPPORTED"), Detail::unsupported + type, CommandSideEffect::none);
}

// Commands outside the lock group are checked for expiry only, so an older one still applies after
// a newer one.
CommandOutcome evaluate(const IncomingCommand &command, ChildState &state, Date now, Date serverNow,
                        const Calendar &calendar)
{
    const qint64 created = command.createdAtEpoch;
    // A command with a creation time of 0 or below skips both the expiry and the order check, and
    // does not move the stamp.
    if (created > 0) {
        // Saturated: absurd creation times or lifetimes from the server
        // must not overflow.
        const qint64 expiresAt = Json::saturatingAdd(created, std::max<qint64>(command.ttlSeconds, 1));
        // Created at 1000 with a lifetime of 60, a command still runs at server second 1060 and is
        // refused from 1061. A lifetime below 1 counts as one second.
        if (expiresAt < serverNow.wholeEpochSeconds())
            return outcome(failed, Detail::expired, CommandSideEffect::none);
        if (lockTypes().contains(command.type)) {
            // Equal times pass, so two commands created in the same second both apply, in the
            // order they arrive.
            if (created < state.lastLockCommandEpoch)
                return outcome(failed, Detail::superseded, CommandSideEffect::none);
            // Stamped before the type's own rule, so it stays even when that
            // rule refuses the command.
            state.lastLockCommandEpoch = created;
        }
    }
    return byType(command, state, now, calendar);
}

void remember(const QString &commandId, const CommandOutcome &result, ChildState &state, Date now)
{
    state.processed.insert(commandId, ProcessedCommand{result.state, result.detail, now});
    const qsizetype excess = state.processed.size() - keptResults;
    if (excess <= 0)
        return;
    // The ages are copied out first, because removing entries while walking the map would disturb
    // the iteration.
    QList<std::pair<Date, QString>> byAge;
    byAge.reserve(state.processed.size());
    for (auto it = state.processed.cbegin(); it != state.processed.cend(); ++it)
        byAge.append({it->at, it.key()});
    // Only the `excess` oldest entries need to be in order; equal times are ordered by id. With
    // 203 results stored, the three oldest go.
    std::partial_sort(byAge.begin(), byAge.begin() + excess, byAge.end());
    for (qsizetype i = 0; i < excess; ++i)
        state.processed.remove(byAge[i].second);
}
}

// The set is built on the first call and reused. Types left out, such as a status query, neither
// move the ordering stamp nor are held back by it.
const QSet<QString> &lockTypes()
{
    static const QSet<QString> types = [] {
        QSet<QString> set;
        for (QLatin1StringView type :
             {CommandType::lockApp, CommandType::deviceLock, CommandType::requestImmediateRestriction,
              CommandType::unlockApp, CommandType::releaseRestriction, CommandType::grantExtraTime,
              CommandType::reduceExtraTime, CommandType::unlockAll, CommandType::restoreRestrictions})
            set.insert(type);
        return set;
    }();
    return types;
}

CommandOutcome apply(const IncomingCommand &command, ChildState &state, Date now, Date serverNow,
                     const Calendar &calendar)
{
    // The match is by id alone, not by type or payload. The effect is none, so a repeated delivery
    // does not start the follow-up again.
    if (const auto seen = state.processed.constFind(command.commandId); seen != state.processed.cend())
        return {seen->state, seen->detail, CommandSideEffect::none, true};
    CommandOutcome result = evaluate(command, state, now, serverNow, calendar);
    // Must come after evaluate, since it stores that result. A refused command is kept too and
    // gets the same answer later, even if the state has changed by then.
    remember(command.commandId, result, state, now);
    return result;
}

bool isTempUnlock(const IncomingCommand &command)
{
    const QJsonValue mode = command.payload.value(QStringLiteral("mode"));
    return mode.isString() && mode.toString() == QLatin1StringView("TEMP");
}

qint64 grantedMinutes(const IncomingCommand &command)
{
    const QStringList keys = command.type == CommandType::grantExtraTime
        ? QStringList{QStringLiteral("grantedMinutes"), QStringLiteral("tempMinutes"), QStringLiteral("minutes")}
        : QStringList{QStringLiteral("tempMinutes")};
    qint64 minutes = defaultGrantMinutes;
    for (const QString &key : keys) {
        // The first key that reads wins even when its value is out of range: a "grantedMinutes" of
        // 0 becomes 1, and "tempMinutes" is not tried.
        if (const auto value = command.integer(key)) {
            minutes = *value;
            break;
        }
    }
    return std::clamp<qint64>(minutes, 1, 1440);
}

qint64 reducedMinutes(const IncomingCommand &command)
{
    return command.integer(QStringLiteral("minutes")).value_or(0);
}

} // namespace CommandProcessor
