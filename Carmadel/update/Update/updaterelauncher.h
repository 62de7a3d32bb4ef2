#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class ForcedExit;
class Scheduler;
class Timer;
namespace Platform {
class LaunchAgent;
class ToolRunner;
}

// Hands over to a freshly installed copy: starts the relaunch script (which
// outlives this process), asks the application to quit 0.4 s later and arms
// the forced exit 4 s later.
class UpdateRelauncher
{
public:
    static constexpr double quitDelay = 0.4;
    static constexpr double forcedExitDelay = 4.0;
    static constexpr std::chrono::seconds probeTimeout{10};

    UpdateRelauncher(Platform::ToolRunner &tools, Scheduler &scheduler, Platform::LaunchAgent &agent,
                     ForcedExit &forcedExit, qint64 processId);
    ~UpdateRelauncher();

    // Whether the agent is enabled and its unit can take over: the user's
    // service manager must be there to run the script in a scope of its own
    // (a session without one refuses systemd-run). Its absence is logged.
    QCoro::Task<bool> canUseAgent() const;

    // Starts the script, through the agent's unit when `agentUsable`, else
    // directly. `prepareQuit` runs right before the quit is scheduled;
    // `requestQuit` asks the application to quit in the ordinary way.
    void relaunch(const QString &installFolder, bool agentUsable, const std::function<void()> &prepareQuit,
                  std::function<void()> requestQuit);

private:
    Platform::ToolRunner &m_tools;
    Scheduler &m_scheduler;
    Platform::LaunchAgent &m_agent;
    ForcedExit &m_forcedExit;
    qint64 m_processId;
    std::unique_ptr<Timer> m_quit;
};
