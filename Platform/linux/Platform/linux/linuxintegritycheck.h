#pragma once

#include "Platform/integritycheck.h"
#include "Platform/linux/programfiles.h"

#include <QDBusConnection>
#include <QProcessEnvironment>

namespace Platform {

// What a process running as the child can see of the ways around its agent:
// - code loaded into the agent ahead of its own libraries, other than what an
//   administrator's /etc/ld.so.preload names, and loader variables in the
//   environment it started with (LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH);
// - executable code mapped into the agent from a file the user may change,
//   however it came (a plugin, a module of a library pointed elsewhere);
// - a seccomp filter on the agent, which installs none (one can make every
//   signal it sends fail);
// - the agent's systemd user unit, as the user manager has it loaded: read
//   from another file than the one the agent writes, that file changed
//   (another ExecStart, Environment or anything else), changed since it was
//   loaded, or drop-ins in folders the user can change;
// - the user's folders (HOME, the XDG base folders, the runtime folder) moved
//   away from where they are for this user, as
//   `systemctl --user set-environment` does for every service;
// - a session bus other than the user's own (at their runtime folder): one
//   the child started answers for every service on it.
// Where there is no user manager, its unit goes unchecked: the desktop's
// autostart entry runs the agent then. A library loaded into the agent can
// hide from any check the agent makes of itself; this one finds what it can
// see: the way around for a child who copies instructions, not for a
// determined programmer.
class LinuxIntegrityCheck final : public IntegrityCheck
{
public:
    struct Unit
    {
        QString name;
        // Where the agent writes it, and what it writes.
        QString path;
        QString text;
    };
    struct Setup
    {
        Unit unit;
        // The user's home folder as the account database has it.
        QString home;
        uid_t user = ::getuid();
        // Where this process's files are ("/proc/self" but in tests).
        QString process = QStringLiteral("/proc/self");
        QString preloadList = QStringLiteral("/etc/ld.so.preload");
    };

    LinuxIntegrityCheck(Setup setup, QDBusConnection sessionBus, ProgramFiles files = ProgramFiles(),
                        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    QCoro::Task<QStringList> findings() override;

    // The home folder of the user running this process.
    static QString accountHome();

private:
    QStringList codeFindings() const;
    QStringList folderFindings() const;
    QStringList busFindings() const;
    QCoro::Task<QStringList> unitFindings() const;
    // Whether only an administrator can change the file.
    bool isSystemFile(const QString &path) const;

    Setup m_setup;
    QDBusConnection m_bus;
    ProgramFiles m_files;
    QProcessEnvironment m_environment;
};

} // namespace Platform
