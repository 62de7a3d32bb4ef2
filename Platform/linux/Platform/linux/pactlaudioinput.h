#pragma once

#include "Platform/audioinput.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace Platform {

class ToolRunner;

// Recording on the default input as the sound server (PulseAudio or PipeWire's
// pulse server) sees it, asked through `pactl`: the default source is RUNNING
// while some stream captures from it. When the sound server cannot be asked,
// the ALSA capture status files tell whether any capture device is running.
class PactlAudioInput final : public AudioInput
{
public:
    explicit PactlAudioInput(ToolRunner &tools, QString asoundRoot = QStringLiteral("/proc/asound"));

    QCoro::Task<bool> captureInUse() override;

    // Whether the source named `defaultSource` is RUNNING in the output of
    // `pactl list short sources`; nothing when it is not listed. Names are
    // compared as the bytes pactl wrote.
    static std::optional<bool> sourceRunning(const QByteArray &defaultSource, const QByteArray &shortSources);
    // Whether a capture substream under `asoundRoot` (card*/pcm*c/sub*/status)
    // is in the RUNNING state.
    static bool alsaCaptureRunning(const QString &asoundRoot);

    // How long one `pactl` call may take.
    static constexpr std::chrono::milliseconds toolTimeout{2000};

private:
    ToolRunner &m_tools;
    QString m_asoundRoot;
};

} // namespace Platform
