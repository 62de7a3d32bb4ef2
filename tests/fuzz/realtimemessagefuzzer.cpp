// Realtime frames from the family service, parsed as the link parses them and
// handed to the child agent's message handling.
#include "childagent.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto message = Fuzz::object(Fuzz::bytes(data, size));
    if (!message || message->value(QStringLiteral("type")) == QStringLiteral("PONG"))
        return 0;

    Fuzz::ChildAgent &agent = Fuzz::ChildAgent::instance();
    agent.reset();
    agent.controller.handleRealtime(*message);
    Fuzz::ChildAgent::settle();
    const ChildState afterFirst = agent.controller.state();
    // The state in memory is the state on disk.
    FUZZ_CHECK(agent.store.load() == afterFirst);

    // The same frame again (a command sent twice) changes nothing.
    agent.controller.handleRealtime(*message);
    Fuzz::ChildAgent::settle();
    FUZZ_CHECK(agent.controller.state() == afterFirst);
    FUZZ_CHECK(agent.store.load() == afterFirst);
    return 0;
}
