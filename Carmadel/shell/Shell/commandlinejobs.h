#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class LoginItems;
class MirukStage;
class Updater;

class Scheduler;
class Timer;

// The command-line flags that run one job instead of the application:
// removing the launch agent, rendering screenshots (development builds),
// checking or installing an update package, and the mascot demo.
class CommandLineJobs
{
public:
    struct UnregisterAgent
    {
        bool operator==(const UnregisterAgent &) const = default;
    };
    struct RenderSnapshots
    {
        QString folder;
        bool operator==(const RenderSnapshots &) const = default;
    };
    struct VerifyUpdate
    {
        QString package;
        QString version;
        QString sha256;
        // -1 when the argument is not a whole number.
        qint64 size = -1;
        bool operator==(const VerifyUpdate &) const = default;
    };
    struct InstallUpdate
    {
        QString package;
        QString version;
        bool operator==(const InstallUpdate &) const = default;
    };
    struct MirukDemo
    {
        // 0 to 120; 5 when missing or not a whole number.
        int minutes = 5;
        bool operator==(const MirukDemo &) const = default;
    };
    using Job = std::variant<UnregisterAgent, RenderSnapshots, VerifyUpdate, InstallUpdate, MirukDemo>;

    // The first job whose flag and arguments are there, tested in a fixed
    // order; nothing for a normal launch. `arguments` holds the program name
    // first, as QCoreApplication::arguments() does.
    static std::optional<Job> parse(const QStringList &arguments, const QString &bundleIdentifier);

    struct Collaborators
    {
        LoginItems &loginItems;
        Updater &updater;
        MirukStage &miruk;
        Scheduler &scheduler;
        // Renders the main screens into a folder; the process ends after.
        std::function<void(const QString &folder)> renderSnapshots;
        // Ends the process with an exit code once the event loop runs.
        std::function<void(int code)> endProcess;
        // Where the jobs write their lines.
        std::function<void(const QString &line)> printOut;
        std::function<void(const QString &line)> printError;
    };

    explicit CommandLineJobs(Collaborators collaborators);
    ~CommandLineJobs();

    // Starts the job; it ends the process itself, at once or when done.
    void run(const Job &job);

private:
    void unregisterAgent();
    void renderSnapshots(const QString &folder);
    void verifyUpdate(VerifyUpdate job);
    void installUpdate(InstallUpdate job);
    void playMirukDemo(int minutes);

    Collaborators m_c;
    std::unique_ptr<Timer> m_demoEnd;
};
