/*
 * Replaces the running process with the installed copy. A detached shell script is started first,
 * then the caller's preparation runs, and after that an ordinary quit and a forced exit are put on
 * the clock. Whether the background agent is enabled decides the script's text, how it is started
 * and the exit code of the forced exit.
 */
#include "updaterelauncher.h"

#include "forcedexit.h"

#include "Platform/launchagent.h"
#include "Platform/toolrunner.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "update/updaterelaunchplan.h"

#include <chrono>

UpdateRelauncher::UpdateRelauncher(Platform::ToolRunner &tools, Scheduler &scheduler, Platform::LaunchAgent &agent,
                                   ForcedExit &forcedExit, qint64 processId)
    : m_tools(tools)
    , m_scheduler(scheduler)
    , m_agent(agent)
    , m_forcedExit(forcedExit)
    , m_processId(processId)
{
}

// Defined here because the header only forward-declares Timer, and unique_ptr needs the complete
// type to delete it.
UpdateRelauncher::~UpdateRelauncher() = default;

void UpdateRelauncher::relaunch(const QString &installFolder, const std::function<void()> &prepareQuit,
                                std::function<void()> requestQuit)
{
    // Read once, so that the script, the way it is started and the fallback exit code agree.
    const bool agentEnabled = m_agent.isEnabled();
    Diag::log(QStringLiteral("UPDATE_RELAUNCH"),
              agentEnabled ? QStringLiteral("khởi động lại tác tử nền bằng systemd")
                           : QStringLiteral("chờ thoát rồi mở lại ") + installFolder);

    // With "sh -c", the words after the script text become its positional parameters: the install
    // folder is $0 and this process's id is $1.
    const QStringList script{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             UpdateRelaunchPlan::shellScript(agentEnabled), installFolder,
                             QString::number(m_processId)};
    // While the agent's unit runs this process, everything it starts belongs
    // to the unit and ends with it: the script gets a scope of its own.
    const bool started = agentEnabled ? m_tools.startDetached(
                             QStringLiteral("systemd-run"),
                             QStringList{QStringLiteral("--user"), QStringLiteral("--scope"), QStringLiteral("--quiet"),
                                         QStringLiteral("--collect"), QStringLiteral("--")}
                                 + script)
                                      : m_tools.startDetached(script.constFirst(), script.mid(1));
    if (!started)
        Diag::log(QStringLiteral("UPDATE_RELAUNCH_ERROR"), QStringLiteral("không chạy được tập lệnh khởi động lại"));

    if (prepareQuit)
        prepareQuit();
    // Held in a member because the timer has to outlive this call. The quit is due at 0.4 s and
    // the forced exit at 4000 ms, which leaves an ordinary quit about 3.6 s to finish.
    m_quit = m_scheduler.singleShot(quitDelay, 0, std::move(requestQuit));
    m_forcedExit.arm(std::chrono::milliseconds(qint64(forcedExitDelay * 1000)),
                     UpdateRelaunchPlan::fallbackExitCode(agentEnabled));
}
