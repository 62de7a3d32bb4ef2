#pragma once

#include "Platform/workspace.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Scheduler;
class Timer;

// Closes limited applications: asks one to quit, says so, and terminates it
// when it still runs, and is still to be closed, once its grace period ends.
class AppCloser
{
public:
    // How long an app asked to quit may take before it is terminated.
    static constexpr double quitGrace = 8;

    struct Hooks
    {
        // Whether the limits close this app now.
        std::function<bool(const Platform::RunningApp &app)> mustClose;
        // An app was asked to quit; `name` is the one to show.
        std::function<void(const Platform::RunningApp &app, const QString &name)> closing;
    };

    AppCloser(Platform::Workspace &workspace, Scheduler &scheduler, Hooks hooks);
    ~AppCloser();

    // Asks the app to quit when it must close and is not asked already.
    // False when it could not be asked and runs on.
    bool close(const Platform::RunningApp &app);

private:
    // An app asked to quit and inside its grace period.
    struct Closing
    {
        Platform::RunningApp app;
        // Nothing when the app was gone before it could be asked.
        std::unique_ptr<Platform::AppProcess> process;
        std::unique_ptr<Timer> grace;
    };

    void finishGrace(qint64 pid);
    // Whether the app still runs. The apps of one pass share one look at the
    // running apps, kept until the event loop turns, so that a pass over
    // many apps that cannot be asked looks at the processes once.
    bool stillRuns(const Platform::RunningApp &app);

    Platform::Workspace &m_workspace;
    Scheduler &m_scheduler;
    Hooks m_hooks;
    // By process id.
    std::map<qint64, Closing> m_closing;
    // What the look of the current pass found.
    std::optional<QList<Platform::RunningApp>> m_running;
    // Context of the call that forgets the look once the event loop turns.
    QObject m_passEnd;
};
