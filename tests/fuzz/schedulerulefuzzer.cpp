// Schedule rules: from the service (one rule, or a list of them) and in the
// stored state, then asked when they are in force.
#include "fuzzsupport.h"

#include "base/json.h"
#include "rules/scheduleengine.h"
#include "rules/schedulerule.h"

#include <QJsonArray>
#include <QTimeZone>

#include <utility>

namespace {

void checkMinutes(const QString &text)
{
    if (const auto minutes = ScheduleRule::minutes(text))
        FUZZ_CHECK(*minutes >= 0 && *minutes < 24 * 60);
}

// A window in force holds the moment it is asked about, and the next start
// lies ahead. Windows are matched by the wall clock but keep their offset
// from midnight, so on the day of a clock change a window may be off by the
// hour the clock moved, never more.
void checkEngine(const QList<ScheduleRule> &rules)
{
    // 2026-03-29T01:00:00Z and 2026-10-25T00:00:00Z, the nights the clocks
    // in Berlin go forward and back.
    const Date starts[] = {Date::fromEpoch(1'774'746'000), Date::fromEpoch(1'792'886'400)};
    for (const auto &[zone, shift] : {std::pair{"UTC", 0.0}, std::pair{"Europe/Berlin", 3600.0}}) {
        const ScheduleEngine engine(rules, Calendar(QTimeZone(zone)));
        for (int step = 0; step < 24; ++step) {
            // Two steps a start: every twenty minutes from each.
            const int twoSteps = step / 2;
            const Date at = starts[step % 2] + twoSteps * 20 * 60;
            if (const auto window = engine.active(at)) {
                FUZZ_CHECK(window->start < window->end);
                FUZZ_CHECK(window->start <= at + shift && at < window->end + shift);
            }
            if (const auto next = engine.nextStart(at))
                FUZZ_CHECK(next->start > at);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto value = Json::parseFragment(Fuzz::bytes(data, size));
    if (!value)
        return 0;
    QJsonArray entries;
    if (value->isArray())
        entries = value->toArray();
    else
        entries.append(*value);

    QList<ScheduleRule> rules;
    for (const QJsonValue &entry : std::as_const(entries)) {
        const QJsonObject json = entry.toObject();
        checkMinutes(Json::string(json, QStringLiteral("startTime")));
        checkMinutes(Json::string(json, QStringLiteral("endTime")));

        // A rule from the service is stored and read back unchanged.
        if (const auto rule = ScheduleRule::fromJson(json)) {
            FUZZ_CHECK(ScheduleRule::fromStored(rule->toJson()) == rule);
            FUZZ_CHECK(ScheduleRule::fromJson(rule->toJson()) == rule);
            rules.append(*rule);
        }
        // So is a stored one.
        if (const auto stored = ScheduleRule::fromStored(json))
            FUZZ_CHECK(ScheduleRule::fromStored(stored->toJson()) == stored);
    }
    checkEngine(rules);
    return 0;
}
