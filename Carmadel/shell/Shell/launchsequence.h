#pragma once

#include "commandlinejobs.h"

#include "Platform/instancechannel.h"
#include "rules/approute.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class AppDelegate;
class LoginItems;
class ShellView;
class Updater;

class Clock;
class Scheduler;
class Timer;
namespace Platform {
class PowerOff;
class Settings;
}

// How this process was started.
struct LaunchContext
{
    // The program name first, then the arguments.
    QStringList arguments;
    // By the launch agent: its label is in XPC_SERVICE_NAME.
    bool launchedByAgent = false;
    // By the desktop's autostart of the parent console.
    bool launchedAsLoginItem = false;

    bool has(const QString &flag) const { return arguments.indexOf(flag, 1) > 0; }

    // The argument the login item's desktop entry passes.
    static QString loginItemFlag();
    // The context of a process with these arguments and this value of
    // XPC_SERVICE_NAME.
    static LaunchContext of(const QStringList &arguments, const QString &serviceName);
};

// The window rule at the end of a launch: whether the main window opens.
namespace WindowRule {
struct Facts
{
    // Seconds since the last interactive switch into a child state.
    double sinceModeSwitch = 0;
    bool showRequested = false;
    bool background = false;
    bool launchedByAgent = false;
    bool managed = false;
    bool launchedAsLoginItem = false;
    AppRoute::Screen screen = AppRoute::Screen::welcome;
};
bool showsWindow(const Facts &facts);
// Whether the rule opens the window whatever the stored state and the
// screen say, known from the start alone: a start by the user, not by the
// launch agent, the login item or with --background. (A job or a second
// instance ends the process before the rule is asked.)
bool opensForAnyState(const LaunchContext &context);
} // namespace WindowRule

// Carries the process from start-up to a running agent or console: the
// termination path, a command-line job, the launch agent's upkeep, the
// single-instance handshake, the "APP_START" line, the menus, the first
// routing (which starts the child side while the keychain is read), the
// keychain and the window rule. A termination ends the process at any step,
// a wait for the keychain included.
class LaunchSequence : public QObject
{
    Q_OBJECT
public:
    struct Collaborators
    {
        Platform::Settings &settings;
        Clock &clock;
        Scheduler &scheduler;
        Platform::InstanceChannel &instances;
        Platform::PowerOff &powerOff;
        LoginItems &loginItems;
        Updater &updater;
        AppDelegate &delegate;
        CommandLineJobs &jobs;
        // Writes a refusal to standard error.
        std::function<void(const QString &line)> printError;
        // Reads the keychain accounts of both sides without asking the user
        // to unlock anything.
        std::function<QCoro::Task<>()> readKeychain;
    };

    enum class Outcome {
        // A command-line job runs; it ends the process.
        job,
        // A refused flag or a second instance: the process is ending.
        ending,
        // The application runs.
        running,
    };

    LaunchSequence(Collaborators collaborators, LaunchContext context, QObject *parent = nullptr);
    ~LaunchSequence() override;

    QCoro::Task<Outcome> run();
    // Another instance asked this one to show its window.
    bool showRequested() const { return m_showRequested; }

private:
    // Runs the step once the event loop has turned, unless the process is
    // ending by then.
    void afterLoopTurns(std::function<void()> step);
    void upkeepAgent();
    // False when this process gives way to the running instance.
    bool handshake(bool afterModeChange);
    void received(Platform::InstanceChannel::Message message);
    void giveWay();
    void showWindowIfRuleSays();

    Collaborators m_c;
    LaunchContext m_context;
    bool m_showRequested = false;
    // The process is ending (a termination, a hand-off).
    bool m_ending = false;
    std::unique_ptr<Timer> m_exit;
};
