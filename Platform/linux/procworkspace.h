#pragma once

#include "Platform/linux/desktopentries.h"
#include "Platform/linux/pidfdgroup.h"
#include "Platform/linux/proctable.h"
#include "Platform/workspace.h"
#include "texts/desktoplang.h"

#include <QFileSystemWatcher>

#include <functional>

namespace Platform {

// This user's applications from /proc. A process is identified by the systemd
// app-… unit it runs in, unless its own program is another visible app's (a
// browser started from a terminal is the browser); else by the desktop file
// its launcher named for it, else by a desktop entry whose program it runs.
// Only the top process of an app is listed. Only apps with a visible desktop
// entry are regular; autostart services and the desktop's own components
// never are.
//
// Quitting reaches the whole app: every process of its unit, or the program
// and its children when it runs outside a unit of its own. Each process is
// pinned by a pidfd and checked to still belong to the app before it is
// signalled, so a reused pid is never hit.
class ProcWorkspace final : public Workspace
{
public:
    using Language = std::function<DesktopLang()>;

    explicit ProcWorkspace(Language language, QStringList dataDirs = DesktopEntries::standardDataDirs(),
                           QString procRoot = QStringLiteral("/proc"),
                           QString cgroupRoot = QStringLiteral("/sys/fs/cgroup"));

    QList<RunningApp> runningApplications() const override;
    QList<RunningApp> runningApplicationsQuickly() const override;
    std::unique_ptr<AppProcess> requestQuit(const RunningApp &app) override;
    bool canCloseApps() const override;

private:
    struct Identity
    {
        QString desktopId;
        std::optional<DesktopApp> entry;
        // Named by its unit: its processes are the unit's.
        bool fromUnit = false;
        bool regular = false;
    };
    struct Examined
    {
        quint64 serial = 0;
        std::optional<Identity> identity;
    };

    QList<RunningApp> applications(ProcTable::Pass pass) const;
    std::optional<Identity> identify(const ProcessRecord &process) const;
    std::optional<Identity> identityOf(const ProcessRecord &process) const;
    void readEntries() const;
    std::vector<Pidfd> processTree(qint64 pid, quint64 startTime) const;

    Language m_language;
    QStringList m_dataDirs;
    QString m_procRoot;
    QString m_cgroupRoot;
    mutable ProcTable m_table;
    mutable DesktopEntries m_entries;
    mutable QFileSystemWatcher m_entriesWatch;
    mutable bool m_entriesChanged = false;
    mutable QHash<qint64, Examined> m_examined;
};

} // namespace Platform
