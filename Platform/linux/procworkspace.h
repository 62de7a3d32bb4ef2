#pragma once

#include "Platform/linux/desktopentries.h"
#include "Platform/workspace.h"

namespace Platform {

// This user's applications from /proc. An app is identified by the systemd
// scope or service its process runs in (app-…), else by the desktop file named
// in its environment, else by a desktop entry whose program it runs. Only the
// top process of an app is listed. Quitting goes through a pidfd opened after
// the process was checked to be the listed one, so a reused pid is never hit.
class ProcWorkspace final : public Workspace
{
public:
    explicit ProcWorkspace(QStringList dataDirs = DesktopEntries::standardDataDirs(),
                           QString procRoot = QStringLiteral("/proc"));

    QList<RunningApp> runningApplications() const override;
    std::unique_ptr<AppProcess> requestQuit(const RunningApp &app) override;
    bool canCloseApps() const override;

    // Reads the desktop entries again (after apps were installed).
    void reloadDesktopEntries();

private:
    struct Process;
    std::optional<Process> readProcess(qint64 pid) const;

    QStringList m_dataDirs;
    QString m_procRoot;
    DesktopEntries m_entries;
};

} // namespace Platform
