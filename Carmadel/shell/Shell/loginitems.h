#pragma once

#include <QString>

#include <optional>

namespace Platform {
class LaunchAgent;
class Settings;
}

// Where the running copy lies: the folder it was installed into (the
// install tree holding bin/carmadel and share/carmadel/bundle.json), nothing
// for a build-tree binary, and whether that copy may register itself.
struct RunningCopy
{
    std::optional<QString> bundlePath;
    bool installed = false;
};

// Registration of the launch agent of a child computer and of the login item
// of a parent's computer, with the stamp that spares a registration on every
// start of the same copy.
class LoginItems
{
public:
    LoginItems(Platform::LaunchAgent &agent, Platform::Settings &settings, RunningCopy copy, QString version,
               QString build);

    // The bundle identifier followed by ".agent".
    static QString agentLabel();

    Platform::LaunchAgent &agent() const { return m_agent; }

    // Brings the agent registration up to date for the running copy (again
    // from scratch with `force`) and removes the login item, which the agent
    // replaces. Does nothing for a copy that is not installed.
    void ensureChildAgent(bool force);
    void unregisterChildAgent();
    // Stores the choice and registers or removes the login item.
    void setParentLaunchAtLogin(bool on);
    // Applies the stored choice (on when never made) to the login item of an
    // installed parent console.
    void ensureParentLoginItem();
    // The stored choice; on when never made.
    bool parentLaunchAtLogin() const;

    // "<bundle path>#<version>#<build>".
    QString stamp() const;

private:
    Platform::LaunchAgent &m_agent;
    Platform::Settings &m_settings;
    RunningCopy m_copy;
    QString m_version;
    QString m_build;
};
