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
    // Without one: the apps it only claims to be (by its unit, its launcher,
    // entries naming its very file, or its program's name), which close it but never
    // keep it open; and its program, which counts as an app of its own while
    // it is connected to the display.
    QList<App> claims;
    bool unknown = false;
    // Connected to the display (found by the workspace, which looks).
    bool drawing = false;
    // The program's path.
    QString program;
};

// Tells what app a process is. A program is what its executable is: a file
// only an administrator can change is the app whose system entry (or D-Bus
// service, or autostart entry) runs it, or the limited app its name and folder
// make it; a unit, slice or launcher naming an app only picks among the
// system's entries for that program. Anything the user can write (their own
// entries, unit names, the launch environment, programs of their own) only
// adds apps a process closes with.
class AppIdentifier
{
public:
    AppIdentifier(const DesktopEntries &entries, const ProgramFiles &files, QString procRoot);
    // Nothing for a process that is no app: a launcher, a desktop component.
    std::optional<ProcessIdentity> identify(const ProcessRecord &process) const;

private:
    std::optional<ProcessIdentity::App> systemApp(const ProcessRecord &process, const QString &program,
                                                  const std::optional<QString> &unitId) const;
    std::optional<ProcessIdentity::App> flatpakApp(const ProcessRecord &process, const QString &program,
                                                   const std::optional<QString> &unitId) const;
    QList<ProcessIdentity::App> claims(const ProcessRecord &process, const QString &program,
                                       const std::optional<QString> &unitId) const;

    const DesktopEntries &m_entries;
    const ProgramFiles &m_files;
    QString m_procRoot;
};

} // namespace Platform
