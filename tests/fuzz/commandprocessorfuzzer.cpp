// Parent commands as they arrive, as realtime commands and as pending-command
// rows, applied to a child state.
#include "fuzzsupport.h"

#include "rules/commandprocessor.h"

#include <optional>

namespace {

constexpr double maxAllowanceSeconds = 3 * 3600;
const Date now = Date::fromEpoch(1'765'800'000);
const Calendar calendar(QTimeZone("Europe/Berlin"));

// A fresh computer, and one with a schedule, a running allowance, an earlier
// lock command and a handled command.
QList<ChildState> startingStates()
{
    ChildState busy;
    busy.manualLock = true;
    busy.parentLock = true;
    busy.tempAllowedUntil = now + 600;
    busy.scheduleRules = {ScheduleRule{
        QStringLiteral("night"), QStringLiteral("Night"), QStringLiteral("00:00"), QStringLiteral("23:59"), {}, true}};
    busy.lastLockCommandEpoch = 1'765'799'000;
    busy.processed.insert(QStringLiteral("cmd-0"), {QStringLiteral("APPLIED"), QStringLiteral("ok"), now - 60});
    return {ChildState(), busy};
}

void applyTwice(const IncomingCommand &command, ChildState state)
{
    const qint64 lastLock = state.lastLockCommandEpoch;
    const bool known = state.processed.contains(command.commandId);
    const CommandOutcome first = CommandProcessor::apply(command, state, now, now + 5, calendar);
    FUZZ_CHECK(first.duplicate == known);
    FUZZ_CHECK(first.state == u"APPLIED" || first.state == u"FAILED" || first.state == u"UNSUPPORTED");

    // The result is remembered, and the state still reads back from its
    // stored form.
    const auto remembered = state.processed.constFind(command.commandId);
    FUZZ_CHECK(remembered != state.processed.cend());
    FUZZ_CHECK(remembered->state == first.state && remembered->detail == first.detail);
    FUZZ_CHECK(ChildState::fromStored(state.toJson()) == state);

    // An allowance never reaches beyond three hours, and lock commands never
    // go back in time.
    if (state.tempAllowedUntil)
        FUZZ_CHECK(*state.tempAllowedUntil <= now + maxAllowanceSeconds);
    FUZZ_CHECK(state.lastLockCommandEpoch >= lastLock);

    // The same command again is answered from memory and changes nothing.
    const ChildState afterFirst = state;
    const CommandOutcome again = CommandProcessor::apply(command, state, now + 30, now + 35, calendar);
    FUZZ_CHECK(again.duplicate);
    FUZZ_CHECK(again.state == first.state && again.detail == first.detail);
    FUZZ_CHECK(again.effect == CommandSideEffect::none);
    FUZZ_CHECK(state == afterFirst);

    const qint64 granted = CommandProcessor::grantedMinutes(command);
    FUZZ_CHECK(granted >= 1 && granted <= 1440);
    CommandProcessor::reducedMinutes(command);
    CommandProcessor::isTempUnlock(command);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = Fuzz::object(Fuzz::bytes(data, size));
    if (!input)
        return 0;
    const std::optional<IncomingCommand> commands[]
        = {IncomingCommand::fromWsCommand(*input), IncomingCommand::fromPendingRow(*input)};
    for (const auto &command : commands) {
        if (!command)
            continue;
        FUZZ_CHECK(!command->commandId.isEmpty());
        for (const ChildState &state : startingStates())
            applyTwice(*command, state);
    }
    return 0;
}
