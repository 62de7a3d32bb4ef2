/*
 * Tells whether the microphone side of the sound system is recording. It asks pactl for the
 * default source and looks up that source's state in the list of sources; when either call fails
 * or the list gives no answer, it reads the ALSA status files below the given root instead.
 */
#include "pactlaudioinput.h"

#include "Platform/toolrunner.h"

#include <QDir>
#include <QFile>

namespace Platform {

PactlAudioInput::PactlAudioInput(ToolRunner &tools, QString asoundRoot)
    : m_tools(tools)
    , m_asoundRoot(std::move(asoundRoot))
{
}

QCoro::Task<bool> PactlAudioInput::captureInUse()
{
    // Copies: nothing of this object is touched after the first wait.
    ToolRunner &tools = m_tools;
    const QString asoundRoot = m_asoundRoot;
    const QString pactl = QStringLiteral("pactl");
    const QStringList askDefault{QStringLiteral("get-default-source")};
    const QStringList listSources{QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")};
    const ToolResult defaultSource = co_await tools.run(pactl, askDefault, toolTimeout);
    if (defaultSource.succeeded()) {
        const ToolResult sources = co_await tools.run(pactl, listSources, toolTimeout);
        if (sources.succeeded()) {
            // An empty optional means the source was not found and leads on to ALSA; a found
            // source that is not running is a real answer, false, and ends the search.
            const std::optional<bool> running = sourceRunning(defaultSource.output.trimmed(), sources.output);
            if (running)
                co_return *running;
        }
    }
    co_return alsaCaptureRunning(asoundRoot);
}

std::optional<bool> PactlAudioInput::sourceRunning(const QByteArray &defaultSource, const QByteArray &shortSources)
{
    if (defaultSource.isEmpty())
        return std::nullopt;
    // index, name, driver, sample format, state; separated by tabs.
    for (const QByteArray &line : shortSources.split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        // The line "3, mic, driver, format, RUNNING", with tabs for commas, gives true for the
        // source "mic"; shorter lines, such as the empty last one, are skipped.
        if (columns.size() >= 5 && columns[1] == defaultSource)
            return columns[4].trimmed() == "RUNNING";
    }
    return std::nullopt;
}

bool PactlAudioInput::alsaCaptureRunning(const QString &asoundRoot)
{
    const QDir root(asoundRoot);
    for (const QString &card : root.entryList({QStringLiteral("card*")}, QDir::Dirs)) {
        const QDir cardDir(root.filePath(card));
        // The trailing "c" picks capture devices: "pcm0c" matches, the playback device "pcm0p"
        // does not.
        for (const QString &pcm : cardDir.entryList({QStringLiteral("pcm*c")}, QDir::Dirs)) {
            const QDir pcmDir(cardDir.filePath(pcm));
            for (const QString &sub : pcmDir.entryList({QStringLiteral("sub*")}, QDir::Dirs)) {
                QFile status(QDir(pcmDir.filePath(sub)).filePath(QStringLiteral("status")));
                if (!status.open(QIODevice::ReadOnly))
                    continue;
                // "closed" when unused, else "state: RUNNING", "state: PREPARED", …
                const QByteArray first = status.readLine(256).trimmed();
                // One running substream is enough; "state: PREPARED" does not count.
                if (first == "state: RUNNING")
                    return true;
            }
        }
    }
    // Also the result when the root does not exist, since its listing is then empty.
    return false;
}

} // namespace Platform
