#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Platform {

// One running application of this user.
struct RunningApp
{
    qint64 pid = 0;
    // The reverse-DNS identifier the family's lists use, when the app has one.
    // A program nothing on the computer vouches for is named by its path,
    // which no list holds.
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    // A desktop application with windows of its own (not a background helper
    // and never a component of the desktop itself).
    bool regular = false;
    // Tells this process apart from a later one that reuses its pid.
    quint64 startTime = 0;

    bool operator==(const RunningApp &) const = default;
};

// A process that was asked to quit. It stays bound to that very process: once
// it has ended, nothing done through this object can reach another one.
class AppProcess
{
public:
    virtual ~AppProcess() = default;
    virtual bool hasTerminated() const = 0;
    // Ends the process without letting it close itself.
    virtual void forceTerminate() = 0;
};

// The running applications and the means to close them.
class Workspace
{
public:
    virtual ~Workspace() = default;

    // Looks at every process again, so a pid that passed to another process
    // is noticed. A process that only claims to be an app (what the user can
    // write says so, not the program itself) is listed as each app it claims,
    // never regular, and also as its own program while that is a regular app:
    // a claim can close a program, never keep one open.
    virtual QList<RunningApp> runningApplications() const = 0;
    // The same list, looking only at processes that started since the last
    // look and at a share of the known ones whose program may have changed
    // (exec): cheap enough to repeat every few seconds.
    virtual QList<RunningApp> runningApplicationsQuickly() const = 0;
    // The apps earlier looks found and those started since, looking only at
    // the new processes' programs, the entries their launchers named and the
    // units of those the desktop started in units of their own, not at their
    // display connections: what can be closed at once, before a fuller look.
    virtual QList<RunningApp> knownRunningApplications() const = 0;
    // Asks the application to close itself. Nothing when it is already gone,
    // its pid now belongs to another process, or it is this process.
    virtual std::unique_ptr<AppProcess> requestQuit(const RunningApp &app) = 0;
    // Whether this computer can list and close this user's applications.
    virtual bool canCloseApps() const = 0;
};

} // namespace Platform
