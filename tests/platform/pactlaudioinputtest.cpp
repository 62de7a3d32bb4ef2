/*
 * Checks how microphone use is worked out from two sources: the sound server's `pactl` listing and
 * the ALSA status files. The two parsers are tested alone first, on literal text and on a
 * temporary folder tree. The last test then drives the whole asynchronous query with a scripted
 * tool runner, to show when `pactl`'s answer stands and when the ALSA files decide instead.
 */
#include "Platform/linux/pactlaudioinput.h"
#include "Platform/fake/faketoolrunner.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Platform::PactlAudioInput;

namespace {

// A folder laid out like /proc/asound with the given capture status files.
struct AsoundTree
{
    explicit AsoundTree(const QHash<QString, QByteArray> &statuses)
    {
        for (auto status = statuses.cbegin(); status != statuses.cend(); ++status) {
            const QString path = dir.filePath(status.key());
            // Opening a file for writing does not create its parent folders, so `card0/pcm0c/sub0`
            // has to exist first.
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(status.value());
        }
    }
    QString root() const { return dir.path(); }

    // The folder is deleted with this object, so the tree must outlive whatever reads from
    // `root()`.
    QTemporaryDir dir;
};

// `pactl` as the fake runner plays it: the default source's name, then the
// short list of sources, or a failure of the first call.
Platform::FakeToolRunner::Script pactl(const QByteArray &defaultSource, const QByteArray &sources,
                                       Platform::ToolResult::Status status = Platform::ToolResult::Status::exited,
                                       int exitCode = 0)
{
    // Captures by value, since the script runs long after the arguments are gone. Status and exit
    // code are the same for every call; only the output depends on the first argument, so a call
    // without arguments must not reach this.
    return [=](const Platform::FakeToolRunner::Call &call) {
        Platform::ToolResult result;
        result.status = status;
        result.exitCode = exitCode;
        result.output = call.arguments.first() == QStringLiteral("get-default-source") ? defaultSource + '\n' : sources;
        return result;
    };
}

bool probe(PactlAudioInput &input)
{
    // Runs an event loop until the coroutine finishes, which lets a plain test body use its
    // result.
    return QCoro::waitFor(input.captureInUse());
}

const QByteArray running = "state: RUNNING\ntrigger_time: 1.0\n";
// The monitor row is always RUNNING and only the second row's state is filled in for `%s`. Reading
// the wrong row would therefore show up as true in the case where the input is SUSPENDED.
const QByteArray sources = "47\talsa_output.pci.monitor\tPipeWire\ts32le 2ch 48000Hz\tRUNNING\n"
                           "48\talsa_input.pci.analog-stereo\tPipeWire\ts32le 2ch 48000Hz\t%s\n";

} // namespace

TEST(PactlAudioInput, TheDefaultSourceIsInUseWhileRunning)
{
    const QByteArray listing
        = "1\tmonitor\tdrv\tspec\tRUNNING\n2\tmic\tdrv\tspec\tSUSPENDED\n3\theadset\tdrv\tspec\tRUNNING\n";
    struct Case
    {
        const char *source;
        std::optional<bool> running;
    };
    // Absent is distinct from idle: `mic` is listed as SUSPENDED and gives false, while a name
    // that is not listed, or an empty one, gives no value at all.
    const Case cases[] = {{"headset", true}, {"mic", false}, {"elsewhere", std::nullopt}, {"", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(PactlAudioInput::sourceRunning(c.source, listing), c.running) << c.source;
}

TEST(PactlAudioInput, AlsaCaptureStatusCountsOnlyRunningCaptureDevices)
{
    struct Case
    {
        QHash<QString, QByteArray> files;
        bool inUse;
    };
    // One running capture is enough, whatever the others say: card0 closed and card1 running gives
    // true. An empty tree gives false.
    const Case cases[] = {
        {{{QStringLiteral("card0/pcm0c/sub0/status"), "closed\n"}}, false},
        {{{QStringLiteral("card0/pcm0c/sub0/status"), "closed\n"},
          {QStringLiteral("card1/pcm2c/sub1/status"), running}},
         true},
        // Playback devices and prepared captures do not count.
        {{{QStringLiteral("card0/pcm0p/sub0/status"), running},
          {QStringLiteral("card0/pcm1c/sub0/status"), "state: PREPARED\n"}},
         false},
        {{}, false},
    };
    for (const Case &c : cases) {
        const AsoundTree tree(c.files);
        // The failure names the case by its files, a list of their names.
        const QString files = c.files.keys().join(u' '); // clazy:exclude=container-anti-pattern
        EXPECT_EQ(PactlAudioInput::alsaCaptureRunning(tree.root()), c.inUse) << files.toStdString();
    }
    // A root that does not exist counts as nothing recording, not as an error.
    EXPECT_FALSE(PactlAudioInput::alsaCaptureRunning(QStringLiteral("/nonexistent/asound")));
}

TEST(PactlAudioInput, AsksTheSoundServerAndFallsBackToAlsa)
{
    using Status = Platform::ToolResult::Status;
    // This tree always reports a running capture, so a false result can only mean that ALSA was
    // not consulted.
    const AsoundTree alsaRunning({{QStringLiteral("card0/pcm0c/sub0/status"), running}});
    const QByteArray sourceName = "alsa_input.pci.analog-stereo";
    struct Case
    {
        Platform::FakeToolRunner::Script script;
        bool inUse;
        const char *what;
    };
    // The first two rows find the default source in the listing, and its state decides. In the
    // third, `bluez_input.headset` is not listed, and in the rest the tool fails, so the ALSA tree
    // turns the result to true. `sources` is copied each time because `replace` edits in place.
    const Case cases[] = {
        {pactl(sourceName, QByteArray(sources).replace("%s", "RUNNING")), true, "recording"},
        {pactl(sourceName, QByteArray(sources).replace("%s", "SUSPENDED")), false, "idle, ALSA not asked"},
        {pactl("bluez_input.headset", QByteArray(sources).replace("%s", "IDLE")), true, "unknown source"},
        {pactl(sourceName, "", Status::exited, 1), true, "pactl fails"},
        {pactl(sourceName, "", Status::timedOut), true, "pactl hangs"},
        {pactl(sourceName, "", Status::failedToStart), true, "no pactl"},
    };
    for (const Case &c : cases) {
        Platform::FakeToolRunner tools;
        tools.script = c.script;
        PactlAudioInput input(tools, alsaRunning.root());
        EXPECT_EQ(probe(input), c.inUse) << c.what;
        EXPECT_EQ(tools.calls.first().program, QStringLiteral("pactl")) << c.what;
        // The runner records the timeout it was given, which pins that a hanging `pactl` is
        // bounded by the class's own limit.
        EXPECT_EQ(tools.timeouts.first(), PactlAudioInput::toolTimeout) << c.what;
    }
    Platform::FakeToolRunner none;
    none.unavailable = true;
    // With neither a tool nor status files to go by, the answer falls to not in use.
    PactlAudioInput nothing(none, QStringLiteral("/nonexistent/asound"));
    EXPECT_FALSE(probe(nothing));
}
