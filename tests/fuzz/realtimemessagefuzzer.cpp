// Realtime frames from the family service, one per line of the input, parsed
// as the link parses them and handed in turn to the child agent's message
// handling.
#include "childagent.h"
#include "fuzzsupport.h"

namespace {

void receive(ChildController &controller, const QList<QJsonObject> &frames)
{
    for (const QJsonObject &frame : frames)
        controller.handleRealtime(frame);
    Fuzz::ChildAgent::settle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QList<QJsonObject> frames;
    for (const QByteArray &line : Fuzz::bytes(data, size).split('\n')) {
        const auto frame = Fuzz::object(line);
        if (frame && frame->value(QStringLiteral("type")) != QStringLiteral("PONG"))
            frames.append(*frame);
    }
    if (frames.isEmpty())
        return 0;

    Fuzz::ChildAgent &agent = Fuzz::ChildAgent::instance();
    agent.reset();
    receive(agent.controller, frames);
    const ChildState afterFirst = agent.controller.published().state();
    // The state in memory is the state on disk.
    FUZZ_CHECK(agent.store.load() == afterFirst);

    // The same frames again (commands sent twice) change nothing.
    receive(agent.controller, frames);
    FUZZ_CHECK(agent.controller.published().state() == afterFirst);
    FUZZ_CHECK(agent.store.load() == afterFirst);
    return 0;
}
