/*
 * Hands the running process over to a newly installed copy. The answer of canUseAgent() is what
 * relaunch() takes as `agentUsable`, and that one flag picks the script's text, the way the script
 * is started and the code of the forced exit, so the three agree. The script starts while this
 * process still runs and is given its process ID; the ordinary quit and the forced exit are
 * scheduled after that.
 */
#include "updaterelauncher.h"

#include "Ports/forcedexit.h"

#include "Platform/launchagent.h"
#include "Platform/toolrunner.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "update/updaterelaunchplan.h"

#include <chrono>

namespace {

const QString systemdRun = QStringLiteral("systemd-run");

// Runs a command in a transient scope of the user's service manager, outside
// the unit of the process that starts it.
QStringList inOwnScope(const QStringList &command)
{
    // The final "--" ends systemd-run's own options, so a word of the command such as "-c" reaches
    // the command. A scope's command runs under systemd-run itself, which gives the probe its exit
    // status.
    return QStringList{QStringLiteral("--user"), QStringLiteral("--scope"), QStringLiteral("--quiet"),
                       QStringLiteral("--collect"), QStringLiteral("--")}
    + command;
}

} // namespace

UpdateRelauncher::UpdateRelauncher(Platform::ToolRunner &tools, Scheduler &scheduler, Platform::LaunchAgent &agent,
                                   ForcedExit &forcedExit, qint64 processId)
    : m_tools(tools)
    , m_scheduler(scheduler)
    , m_agent(agent)
    , m_forcedExit(forcedExit)
    , m_processId(processId)
{
}

UpdateRelauncher::~UpdateRelauncher() = default;

QCoro::Task<bool> UpdateRelauncher::canUseAgent() const
{
    if (!m_agent.isEnabled())
        co_return false;
    Platform::ToolRunner &tools = m_tools; // outlives the updater; this object may not
    const QStringList probe = inOwnScope({QStringLiteral("/bin/true")});
    // Goes through the same inOwnScope() as the real script, so a success shows that such a scope
    // can be made in this session.
    const Platform::ToolResult result = co_await tools.run(systemdRun, probe, probeTimeout);
    if (result.succeeded())
        co_return true;
    // A systemd-run that ran and refused explains itself in its output; with any other status the
    // runner's own text is the reason.
    const QString reason = result.status == Platform::ToolResult::Status::exited
        ? QString::fromUtf8(result.output).trimmed()
        : result.errorText;
    Diag::log(QStringLiteral("UPDATE_RELAUNCH_ERROR"),
              QStringLiteral("không có trình quản lý systemd của người dùng (") + reason
                  + QStringLiteral("): tự mở bản mới"));
    co_return false;
}

void UpdateRelauncher::relaunch(const QString &installFolder, bool agentUsable,
                                const std::function<void()> &prepareQuit, std::function<void()> requestQuit)
{
    Diag::log(QStringLiteral("UPDATE_RELAUNCH"),
              agentUsable ? QStringLiteral("khởi động lại tác tử nền bằng systemd")
                          : QStringLiteral("chờ thoát rồi mở lại ") + installFolder);

    // After "-c" and its text, the shell takes the next words as $0 and $1: the install folder and
    // the process ID. Passed this way, a space or quote in the folder is never parsed as shell
    // code.
    const QStringList script{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             UpdateRelaunchPlan::shellScript(agentUsable), installFolder, QString::number(m_processId)};
    // While the agent's unit runs this process, everything it starts belongs
    // to the unit and ends with it: the script gets a scope of its own.
    const bool started = agentUsable ? m_tools.startDetached(systemdRun, inOwnScope(script))
                                     : m_tools.startDetached(script.constFirst(), script.mid(1));
    if (!started)
        Diag::log(QStringLiteral("UPDATE_RELAUNCH_ERROR"), QStringLiteral("không chạy được tập lệnh khởi động lại"));

    if (prepareQuit)
        prepareQuit();
    m_quit = m_scheduler.singleShot(quitDelay, 0, std::move(requestQuit));
    // Counts from the same moment as the quit: 4.0 s becomes 4000 ms, which leaves an ordinary
    // quit about 3.6 s to finish.
    m_forcedExit.arm(std::chrono::milliseconds(qint64(forcedExitDelay * 1000)),
                     UpdateRelaunchPlan::fallbackExitCode(agentUsable));
}
