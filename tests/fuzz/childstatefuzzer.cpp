// The stored child state ("child_state.json"), which the child can edit.
#include "fuzzsupport.h"

#include "rules/carmadelfeatures.h"
#include "rules/childstate.h"

#include <QJsonDocument>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto stored = Fuzz::object(Fuzz::bytes(data, size));
    if (!stored)
        return 0;
    const auto state = ChildState::fromStored(*stored);
    if (!state)
        return 0;

    // A state that reads is written and read back unchanged, through the
    // file's bytes too.
    const QJsonObject written = state->toJson();
    FUZZ_CHECK(ChildState::fromStored(written) == state);
    const auto reread = Fuzz::object(QJsonDocument(written).toJson(QJsonDocument::Compact));
    FUZZ_CHECK(reread && ChildState::fromStored(*reread) == state);

    // Every question the agent asks of a state answers, in a zone with
    // daylight saving time, with and without schedule windows in force, and
    // the next change lies ahead.
    const Calendar calendar(QTimeZone("Europe/Berlin"));
    const Date now = Date::fromEpoch(1'765'800'000);
    for (const bool schedules : {false, true}) {
        CarmadelFeatures::setScheduleEnabled(schedules);
        state->reason(now, calendar);
        if (const auto next = state->nextChange(now, calendar))
            FUZZ_CHECK(*next > now);
        if (const auto lockAt = state->nextLockAt(now, calendar))
            FUZZ_CHECK(*lockAt > now);
        state->mirukTarget(now, calendar);
        state->heartbeatLock(now, calendar);
        state->askLockType(now, calendar);
        ChildState expired = *state;
        expired.expireTemporary(now, calendar);
    }
    CarmadelFeatures::setScheduleEnabled(false);
    return 0;
}
