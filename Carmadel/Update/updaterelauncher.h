#pragma once

#include <QString>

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

    UpdateRelauncher(Platform::ToolRunner &tools, Scheduler &scheduler, Platform::LaunchAgent &agent,
                     ForcedExit &forcedExit, qint64 processId);
    ~UpdateRelauncher();

    // `prepareQuit` runs right before the quit is scheduled; `requestQuit`
    // asks the application to quit in the ordinary way.
    void relaunch(const QString &installFolder, const std::function<void()> &prepareQuit,
                  std::function<void()> requestQuit);

private:
    Platform::ToolRunner &m_tools;
    Scheduler &m_scheduler;
    Platform::LaunchAgent &m_agent;
    ForcedExit &m_forcedExit;
    qint64 m_processId;
    std::unique_ptr<Timer> m_quit;
};
