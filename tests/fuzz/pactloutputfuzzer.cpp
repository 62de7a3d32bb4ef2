// pactl's output as the audio input reads it: the input is the output of
// `pactl get-default-source` and of `pactl list short sources`, parted by a
// line "----". The microphone is in use when the default source, named by the
// first output, is listed RUNNING (index, name, driver, sample
// format and state, parted by tabs); a source not listed leaves it to the
// sound cards' status files, which tell nothing here.
#include "fuzzsupport.h"

#include "Platform/fake/faketoolrunner.h"
#include "Platform/linux/pactlaudioinput.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::initApplication();
    static const QTemporaryDir noSoundCards;
    const QList<QByteArray> outputs = Fuzz::parts(Fuzz::bytes(data, size), 2);
    FakeToolRunner tools;
    tools.script = [&](const FakeToolRunner::Call &call) {
        ToolResult result;
        result.output = call.arguments.constFirst() == u"get-default-source" ? outputs.at(0) : outputs.at(1);
        return result;
    };
    PactlAudioInput input(tools, noSoundCards.path());
    const bool inUse = QCoro::waitFor(input.captureInUse());

    const QByteArray source = outputs.at(0).trimmed();
    std::optional<bool> listed;
    for (const QByteArray &line : outputs.at(1).split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        if (!source.isEmpty() && !listed && columns.size() >= 5 && columns.at(1) == source)
            listed = columns.at(4).trimmed() == "RUNNING";
    }
    FUZZ_CHECK(inUse == listed.value_or(false));
    FUZZ_CHECK(tools.calls.size() == 2);
    return 0;
}
