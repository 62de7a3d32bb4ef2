/*
 * Answers schedule questions in minutes since midnight. Each question passes the rules through
 * usable, which drops disabled ones and those whose times are unreadable or equal, and compares
 * the rest with the local day. active looks for a window around the moment, including one that
 * began yesterday, while nextStart gathers coming starts day by day and keeps the earliest.
 */
#include "scheduleengine.h"

namespace {
// A rule the engine can use: enabled, both times readable and different.
struct UsableRule
{
    // Refers into the rule list, so a UsableRule must not outlive that list.
    const ScheduleRule &rule;
    int start;
    int end;

    bool runsOn(int day) const { return rule.daysOfWeek.isEmpty() || rule.daysOfWeek.contains(day); }
};

std::optional<UsableRule> usable(const ScheduleRule &rule)
{
    if (!rule.isEnabled)
        return std::nullopt;
    const auto start = ScheduleRule::minutes(rule.startTime);
    const auto end = ScheduleRule::minutes(rule.endTime);
    if (!start || !end || *start == *end)
        return std::nullopt;
    return UsableRule{rule, *start, *end};
}

Date plusMinutes(Date dayStart, int minutes)
{
    return dayStart + minutes * 60.0;
}

// The id joins the rule's id with the start of the day the window began on, so an overnight window
// keeps one id across midnight.
ActiveWindow window(const UsableRule &usable, Date keyDay, Date start, Date end)
{
    return {usable.rule.id + u'@' + QString::number(keyDay.wholeEpochSeconds()), usable.rule.name, start, end};
}
}

ScheduleEngine::ScheduleEngine(QList<ScheduleRule> rules, Calendar calendar)
    : m_rules(std::move(rules))
    , m_calendar(std::move(calendar))
{
}

std::optional<ActiveWindow> ScheduleEngine::active(Date at) const
{
    const QDateTime local = m_calendar.localDateTime(at);
    const int now = local.time().hour() * 60 + local.time().minute();
    const int today = local.date().dayOfWeek();
    // Days run from 1 for Monday to 7 for Sunday, so the day before 1 is 7.
    const int yesterday = today == 1 ? 7 : today - 1;
    const Date dayStart = m_calendar.startOfDay(at);
    const Date previousStart = m_calendar.startOfDay(at, -1);

    for (const ScheduleRule &rule : m_rules) {
        const auto candidate = usable(rule);
        if (!candidate)
            continue;
        // A rule whose end is before its start runs over midnight. For 22:00 to 07:00, s is 1320
        // and e is 420. At 23:00 the rule must run on today, and the end lies 420 + 1440 minutes
        // after today's start. At 06:00 it must run on yesterday, and the start is counted from
        // previousStart.
        const int s = candidate->start;
        const int e = candidate->end;
        if (s < e) {
            if (candidate->runsOn(today) && s <= now && now < e)
                return window(*candidate, dayStart, plusMinutes(dayStart, s), plusMinutes(dayStart, e));
        } else if (candidate->runsOn(today) && now >= s) {
            return window(*candidate, dayStart, plusMinutes(dayStart, s), plusMinutes(dayStart, e + 1440));
        } else if (candidate->runsOn(yesterday) && now < e) {
            return window(*candidate, previousStart, plusMinutes(previousStart, s), plusMinutes(dayStart, e));
        }
    }
    return std::nullopt;
}

std::optional<ScheduleEngine::Start> ScheduleEngine::nextStart(Date after) const
{
    std::optional<Start> best;
    // Offset 7 is needed for a rule that runs only on today's weekday and whose start has already
    // passed.
    for (int offset = 0; offset <= 7; ++offset) {
        const Date day = m_calendar.startOfDay(after, offset);
        const int weekday = m_calendar.weekday(day);
        for (const ScheduleRule &rule : m_rules) {
            const auto candidate = usable(rule);
            if (!candidate || !candidate->runsOn(weekday))
                continue;
            const Date start = plusMinutes(day, candidate->start);
            if (start > after && (!best || start < best->start))
                best = Start{start, rule.name};
        }
        // Tomorrow is always looked at: after a short day of a clock change
        // an early start tomorrow can come before a late one today.
        if (best && offset >= 1)
            break;
    }
    return best;
}
