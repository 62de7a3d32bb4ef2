#pragma once

#include "Platform/linux/desktopentries.h"

#include <QList>
#include <QString>

#include <optional>

namespace Platform {

class ProgramFiles;
struct ProcessRecord;

// What one process is, as far as the family's lists go.
struct ProcessIdentity
{
    struct App
    {
        QString desktopId;
        // The identifier the family's lists use.
        QString identifier;
        std::optional<DesktopApp> entry;
        bool regular = false;
        // Named by its unit: its processes are the unit's.
        bool fromUnit = false;
        bool operator==(const App &) const = default;
    };

    // The app the system's own files say the process is.
    std::optional<App> app;
    // The apps it only claims to be, which close it but never keep it open:
    // with an app, the other entries its unit and launcher name; without
    // one, also entries naming its very file (and the script it runs), or its
    // program's name. Without an app its program counts as an app of its own
    // while it is connected to the display.
    QList<App> claims;
    bool unknown = false;
    // Connected to the display (found by the workspace, which looks).
    bool drawing = false;
    // Runs a system program on the system's code alone: its code is looked
    // at again once it connects to the display (code it loaded since may be
    // a program of the child's).
    bool recheckCode = false;
    // The program's path.
    QString program;
};

// Tells what app a process is. A program is what its executable is: a file
// only an administrator can change is the app whose system entry in the menu
// (or D-Bus service, or autostart entry) runs it, or the limited app its name
// and folder make it; a unit, slice or launcher naming an app only picks
// among the system's entries for that program. Anything the user can write
// (their own entries, unit names, the launch environment, programs of their
// own), the system's hidden and terminal entries (an interpreter's), entries
// that hand their program a script (claiming only the processes whose command
// line names it) and, for a program the kernel hides, its short name and
// command line only add apps a process closes with. A launcher (a shell, env)
// is no app, but an unknown program all the same: what runs inside it may
// draw. So is any system program that runs code of the child's: one started
// with the loader's variables (LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH), or
// with code mapped from a file the child may change.
class AppIdentifier
{
public:
    AppIdentifier(const DesktopEntries &entries, const ProgramFiles &files, QString procRoot);
    // A process that is no app (a desktop component) has neither an app nor
    // claims. A process read in part (its control group not yet read) is
    // taken to run outside the units of the user's apps: the workspace reads
    // the control group of those first.
    ProcessIdentity identify(const ProcessRecord &process) const;

private:
    class CommandLine;

    // The process's exe link, through which its program's file is looked at.
    QString runningFile(const ProcessRecord &process) const;
    // Whether the process runs only code of the system's files, as far as
    // its environment and the files it maps tell; not when they cannot be
    // read.
    bool runsOnlySystemCode(const ProcessRecord &process) const;
    std::optional<ProcessIdentity::App> systemApp(const ProcessRecord &process, const QString &program,
                                                  const std::optional<QString> &unitId) const;
    std::optional<ProcessIdentity::App> flatpakApp(const ProcessRecord &process, const QString &program,
                                                   const std::optional<QString> &unitId) const;
    QList<ProcessIdentity::App> claims(const ProcessRecord &process, const QString &program,
                                       const std::optional<QString> &unitId, CommandLine &commandLine) const;
    static void addEntryClaim(QList<ProcessIdentity::App> &claims, const DesktopApp &entry, CommandLine &commandLine);
    // What the kernel still shows of a program it hides.
    void addHiddenClaims(const ProcessRecord &process, CommandLine &commandLine,
                         QList<ProcessIdentity::App> &claims) const;
    // The entries its unit and launcher name, but the app of identifier `except`.
    QList<ProcessIdentity::App> namedClaims(const ProcessRecord &process, const std::optional<QString> &unitId,
                                            const std::optional<QString> &except) const;
    // The system's entries that make the program an app.
    QList<DesktopApp> identifyingEntries(const QString &program) const;
    // A component of the desktop by its name or by a system entry for it.
    bool isComponent(const ProcessRecord &process, const QString &program) const;

    const DesktopEntries &m_entries;
    const ProgramFiles &m_files;
    QString m_procRoot;
};

} // namespace Platform
