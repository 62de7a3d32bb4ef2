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
        // The identifier the family's lists use.
        QString identifier;
    };

    // Brings the table up to date and identifies what it read afresh.
    void look(ProcTable::Pass pass) const;
    void noteChanges(const ProcTable::Changes &changes) const;
    std::optional<Identity> identify(const ProcessRecord &process) const;
    // The top process of every app the identified processes make up.
    QList<RunningApp> listApps() const;
    // Reads each listed app's status again until every one listed is known
    // to run as listed.
    QList<RunningApp> confirmed(QList<RunningApp> apps) const;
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
    // The processes of the table that belong to an app.
    mutable QHash<qint64, Identity> m_identities;
};

} // namespace Platform
