#include "Platform/linux/pactlaudioinput.h"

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
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(status.value());
        }
    }
    QString root() const { return dir.path(); }

    QTemporaryDir dir;
};

// A stand-in for `pactl` that answers the two questions from a script.
QString fakePactl(const QTemporaryDir &dir, const QByteArray &defaultSource, const QByteArray &sources, int exitCode = 0)
{
    static int count = 0;
    const QString path = dir.filePath(QStringLiteral("pactl-%1").arg(++count));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "case \"$1\" in\n"
                 "get-default-source) printf '%s\\n' '" + defaultSource + "' ;;\n"
                 "list) printf '" + sources + "' ;;\n"
                 "esac\n"
                 "exit " + QByteArray::number(exitCode) + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool probe(PactlAudioInput &input)
{
    return QCoro::waitFor(input.captureInUse());
}

const QByteArray running = "state: RUNNING\ntrigger_time: 1.0\n";
const QByteArray sources = "47\\talsa_output.pci.monitor\\tPipeWire\\ts32le 2ch 48000Hz\\tRUNNING\\n"
                           "48\\talsa_input.pci.analog-stereo\\tPipeWire\\ts32le 2ch 48000Hz\\t%s\\n";

} // namespace

TEST(PactlAudioInput, TheDefaultSourceIsInUseWhileRunning)
{
    const QByteArray listing = "1\tmonitor\tdrv\tspec\tRUNNING\n2\tmic\tdrv\tspec\tSUSPENDED\n3\theadset\tdrv\tspec\tRUNNING\n";
    struct Case { const char *source; std::optional<bool> running; };
    const Case cases[] = {{"headset", true}, {"mic", false}, {"elsewhere", std::nullopt}, {"", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(PactlAudioInput::sourceRunning(QString::fromLatin1(c.source), listing), c.running) << c.source;
}

TEST(PactlAudioInput, AlsaCaptureStatusCountsOnlyRunningCaptureDevices)
{
    struct Case { QHash<QString, QByteArray> files; bool inUse; };
    const Case cases[] = {
        {{{QStringLiteral("card0/pcm0c/sub0/status"), "closed\n"}}, false},
        {{{QStringLiteral("card0/pcm0c/sub0/status"), "closed\n"},
          {QStringLiteral("card1/pcm2c/sub1/status"), running}}, true},
        // Playback devices and prepared captures do not count.
        {{{QStringLiteral("card0/pcm0p/sub0/status"), running},
          {QStringLiteral("card0/pcm1c/sub0/status"), "state: PREPARED\n"}}, false},
        {{}, false},
    };
    for (const Case &c : cases) {
        const AsoundTree tree(c.files);
        EXPECT_EQ(PactlAudioInput::alsaCaptureRunning(tree.root()), c.inUse) << c.files.keys().join(u' ').toStdString();
    }
    EXPECT_FALSE(PactlAudioInput::alsaCaptureRunning(QStringLiteral("/nonexistent/asound")));
}

TEST(PactlAudioInput, AsksTheSoundServerAndFallsBackToAlsa)
{
    QTemporaryDir tools;
    const AsoundTree alsaRunning({{QStringLiteral("card0/pcm0c/sub0/status"), running}});
    const QByteArray sourceName = "alsa_input.pci.analog-stereo";
    struct Case { QString pactl; bool inUse; const char *what; };
    const Case cases[] = {
        {fakePactl(tools, sourceName, QByteArray(sources).replace("%s", "RUNNING")), true, "recording"},
        {fakePactl(tools, sourceName, QByteArray(sources).replace("%s", "SUSPENDED")), false, "idle, ALSA not asked"},
        {fakePactl(tools, "bluez_input.headset", QByteArray(sources).replace("%s", "IDLE")), true, "unknown source"},
        {fakePactl(tools, sourceName, "", 1), true, "pactl fails"},
        {tools.filePath(QStringLiteral("missing-pactl")), true, "no pactl"},
    };
    for (const Case &c : cases) {
        PactlAudioInput input(c.pactl, alsaRunning.root());
        EXPECT_EQ(probe(input), c.inUse) << c.what;
    }
    PactlAudioInput nothing(tools.filePath(QStringLiteral("missing-pactl")), QStringLiteral("/nonexistent/asound"));
    EXPECT_FALSE(probe(nothing));
}
