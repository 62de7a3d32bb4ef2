/*
 * Tells whether something is recording by asking the pactl tool first and ALSA's status files
 * second. captureInUse runs pactl twice, for the default source and then for the list of sources,
 * and sourceRunning combines the two answers. An empty optional along that path means "no answer",
 * not "not recording", and sends the question on to alsaCaptureRunning, which settles it with a
 * plain yes or no.
 */
#include "pactlaudioinput.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Platform {

namespace {

// The standard output of a tool that ran to a zero exit within the timeout.
// The path of a program given by name or path; empty when it cannot be run.
QString executable(const QString &program)
{
    // A program given with a slash is used as it stands; a bare name is looked up in PATH.
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

// The arguments are taken by value because the coroutine's frame must own them across each
// co_await; references could dangle once the caller's temporaries are gone.
QCoro::Task<std::optional<QByteArray>> runTool(QString program, QStringList arguments)
{
    // A program that is not there would only fail after the start timeout.
    const QString path = executable(program);
    if (path.isEmpty())
        co_return std::nullopt;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C locale keeps the tool's words untranslated, as sourceRunning compares the state with
    // the literal "RUNNING".
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProgram(path);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The limit applies to the start and to the run separately, so one tool may take up to twice
    // this long, and captureInUse may wait for two tools.
    const std::chrono::milliseconds timeout(PactlAudioInput::toolTimeoutMs);
    if (!co_await qCoro(process).start(QIODevice::ReadOnly, timeout))
        co_return std::nullopt;
    if (!co_await qCoro(process).waitForFinished(timeout)) {
        process.kill();
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::nullopt;
    co_return process.readAllStandardOutput();
}

} // namespace

PactlAudioInput::PactlAudioInput(QString pactl, QString asoundRoot)
    : m_pactl(std::move(pactl))
    , m_asoundRoot(std::move(asoundRoot))
{
}

QCoro::Task<bool> PactlAudioInput::captureInUse()
{
    // Copies: the probe outlives nothing it does not own.
    const QString pactl = m_pactl;
    const QString asoundRoot = m_asoundRoot;
    const QStringList askDefault{QStringLiteral("get-default-source")};
    const QStringList listSources{QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")};
    const std::optional<QByteArray> defaultSource = co_await runTool(pactl, askDefault);
    if (defaultSource) {
        const std::optional<QByteArray> sources = co_await runTool(pactl, listSources);
        if (sources) {
            const std::optional<bool> running = sourceRunning(QString::fromUtf8(defaultSource->trimmed()), *sources);
            if (running)
                co_return *running;
        }
    }
    co_return alsaCaptureRunning(asoundRoot);
}

std::optional<bool> PactlAudioInput::sourceRunning(const QString &defaultSource, const QByteArray &shortSources)
{
    if (defaultSource.isEmpty())
        return std::nullopt;
    // index, name, driver, sample spec, state; separated by tabs.
    for (const QByteArray &line : shortSources.split('\n')) {
        // With the default source "mic", the line "5, mic, driver, spec, RUNNING" (tabs for
        // commas) gives true. Any other state gives false and ends the search without asking ALSA;
        // only a source missing from the list leaves the answer open.
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() >= 5 && QString::fromUtf8(columns[1]) == defaultSource)
            return columns[4].trimmed() == "RUNNING";
    }
    return std::nullopt;
}

bool PactlAudioInput::alsaCaptureRunning(const QString &asoundRoot)
{
    const QDir root(asoundRoot);
    for (const QString &card : root.entryList({QStringLiteral("card*")}, QDir::Dirs)) {
        const QDir cardDir(root.filePath(card));
        // The trailing c selects capture devices, as in card0/pcm0c/sub0/status; playback devices
        // end in p. A missing root or an unreadable status counts as not recording.
        for (const QString &pcm : cardDir.entryList({QStringLiteral("pcm*c")}, QDir::Dirs)) {
            const QDir pcmDir(cardDir.filePath(pcm));
            for (const QString &sub : pcmDir.entryList({QStringLiteral("sub*")}, QDir::Dirs)) {
                QFile status(QDir(pcmDir.filePath(sub)).filePath(QStringLiteral("status")));
                if (!status.open(QIODevice::ReadOnly))
                    continue;
                // "closed" when unused, else "state: RUNNING", "state: PREPARED", …
                const QByteArray first = status.readLine(256).trimmed();
                if (first == "state: RUNNING")
                    return true;
            }
        }
    }
    return false;
}

} // namespace Platform
