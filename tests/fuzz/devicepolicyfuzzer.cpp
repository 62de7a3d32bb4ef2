// The device policy the family service sends (schedule rules, policy
// version, reminder settings), applied by the child agent.
#include "childagent.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto policy = Fuzz::object(Fuzz::bytes(data, size));
    if (!policy)
        return 0;

    Fuzz::ChildAgent &agent = Fuzz::ChildAgent::instance();
    agent.reset();
    agent.controller.applyPolicy(*policy);
    Fuzz::ChildAgent::settle();
    const ChildState applied = agent.controller.published().state();
    // Whatever the policy holds, the state it leaves is stored and reads
    // back, and every rule kept is one the engine can read again.
    FUZZ_CHECK(agent.store.load() == applied);
    for (const ScheduleRule &rule : applied.scheduleRules)
        FUZZ_CHECK(ScheduleRule::fromJson(rule.toJson()) == rule);

    // The same policy again changes nothing.
    agent.controller.applyPolicy(*policy);
    Fuzz::ChildAgent::settle();
    FUZZ_CHECK(agent.controller.published().state() == applied);
    return 0;
}
