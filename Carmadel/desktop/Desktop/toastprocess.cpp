#include "toastprocess.h"

#include "toastwindow.h"

#include "Shell/platformchoice.h"
#include "base/scheduler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

std::optional<ToastProcess::Program> ToastProcess::ofThisExecutable()
{
    const QString platform = QGuiApplication::platformName();
    if (PlatformChoice::needsNoDisplay(platform))
        return std::nullopt;
    return Program{QCoreApplication::applicationFilePath(),
                   {ToastChannel::flag(), QStringLiteral("-platform"), platform}};
}

ToastProcess::ToastProcess(Scheduler &scheduler, Program program, std::function<void(const Toast &)> lost)
    : m_scheduler(scheduler)
    , m_program(std::move(program))
    , m_lost(std::move(lost))
{
}

ToastProcess::~ToastProcess()
{
    if (!m_process)
        return;
    m_process->disconnect();
    // Ended with this object: its toast goes with the agent's windows. The
    // wait dispatches no events, and a killed process is reaped at once.
    m_process->kill();
    m_process->waitForFinished();
}

void ToastProcess::show(const Toast &toast)
{
    m_shown = toast;
    m_shownTime = m_scheduler.singleShot(ToastWindow::shownSeconds, 0, [this] { m_shown.reset(); });
    if (!m_process)
        start();
    // A process that could not start has handed the toast back already.
    if (m_process)
        m_process->write(toast.line());
}

void ToastProcess::start()
{
    m_process = std::make_unique<QProcess>();
    QProcess &process = *m_process;
    process.setProgram(m_program.path);
    process.setArguments(m_program.arguments);
    // What it says goes where the agent's own output goes.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&process, &QProcess::errorOccurred, &process, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });
    QObject::connect(&process, &QProcess::finished, &process, [this] { ended(); });
    process.start();
}

void ToastProcess::ended()
{
    // Deleted once its signal has returned; the next toast starts another.
    m_process.release()->deleteLater();
    m_shownTime.reset();
    if (const std::optional<Toast> lost = std::exchange(m_shown, std::nullopt))
        m_lost(*lost);
}
