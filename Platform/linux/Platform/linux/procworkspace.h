#pragma once

#include "Platform/linux/appidentifier.h"
#include "Platform/linux/desktopentries.h"
#include "Platform/linux/displayclients.h"
#include "Platform/linux/pidfdgroup.h"
#include "Platform/linux/proctable.h"
#include "Platform/linux/programfiles.h"
#include "Platform/workspace.h"
#include "texts/desktoplang.h"

#include <QFileSystemWatcher>

#include <functional>
#include <memory>
#include <unistd.h>

namespace Platform {

// Where the workspace sees this computer's processes and programs (folders
// of a fixture in tests).
struct ProcHost
{
    QString procRoot = QStringLiteral("/proc");
    QString cgroupRoot = QStringLiteral("/sys/fs/cgroup");
    // The root of the file system programs run from, and their user.
    QString fileRoot = QStringLiteral("/");
    uid_t user = ::getuid();
    // The sockets of the display servers' clients, and of the clients of
    // endpoints among the sockets of processes connected to the display.
    std::function<QSet<quint64>(const QSet<quint64> &relaySockets)> displayClients
        = [watcher = std::make_shared<DisplayClients::Watcher>()](const QSet<quint64> &relaySockets) {
              return watcher->clientSockets(relaySockets);
          };
};

// This user's applications from /proc, each process identified once (by
// AppIdentifier) while it runs the same program. Only the top process of an
// app is listed. A process that only claims to be an app is listed as each
// app it claims, never regular, and, while it is connected to the display, as
// a regular app of its own named by its program, whose identifier (its path)
// no family list holds. Such a process is watched for a connection as long as
// it runs: its connections are read again whenever the display has gained a
// client since. One whose connections cannot be read counts as connected. A
// system program's code is looked at when it is first seen and again when it
// first connects: one that runs code of the child's is such a program too.
//
// Quitting reaches the whole app: every process of its unit, or the program
// and its children when it runs outside a unit of its own. Each process is
// pinned by a pidfd and checked to still belong to the app before it is
// signalled, so a reused pid is never hit.
class ProcWorkspace final : public Workspace
{
public:
    using Language = std::function<DesktopLang()>;

    explicit ProcWorkspace(Language language, DesktopFolders folders = DesktopFolders::standard(), ProcHost host = {});

    QList<RunningApp> runningApplications() const override;
    QList<RunningApp> runningApplicationsQuickly() const override;
    QList<RunningApp> knownRunningApplications() const override;
    std::unique_ptr<AppProcess> requestQuit(const RunningApp &app) override;
    bool canCloseApps() const override;

private:
    // What a look reads: every process, the new ones, or the new ones and
    // the programs of a share of the known ones.
    enum class Look { full, newProcesses, newProcessesAndPrograms };
    // Brings the table up to date and identifies what it read afresh.
    void look(Look look) const;
    void noteChanges(const ProcTable::Changes &changes) const;
    // Finds which unknown programs connected to the display, given the
    // number of the look that first found its newest client, or looking at
    // the clients when something waits.
    void noteDrawing(std::optional<quint64> newestClient = std::nullopt) const;
    // Looks at the display's clients; the number of the look that first
    // found the newest of them (0 when there is none).
    quint64 lookAtClients() const;
    // The top process of every app the identified processes make up.
    QList<RunningApp> listApps() const;
    // Confirms the listed apps' processes at once (and those a change lists
    // in their place) until every one listed is known to run as listed.
    QList<RunningApp> confirmed(QList<RunningApp> apps) const;
    void readEntries() const;
    // The processes in the units of the user's apps (the units the desktop
    // starts an app from its entry in, or a D-Bus service in, and the units
    // in an app's slice).
    QSet<qint64> appUnitProcesses() const;
    std::vector<Pidfd> processTree(qint64 pid, quint64 startTime) const;

    // This process, which is never listed.
    const qint64 m_self = ::getpid();
    Language m_language;
    DesktopFolders m_folders;
    ProcHost m_host;
    ProgramFiles m_files;
    mutable ProcTable m_table;
    mutable DesktopEntries m_entries;
    AppIdentifier m_identifier;
    mutable QFileSystemWatcher m_entriesWatch;
    mutable bool m_entriesChanged = true;
    // What each process of the table is.
    mutable QHash<qint64, ProcessIdentity> m_identities;
    // Those of them listed as an app: with an app or a claim, or drawing.
    mutable QSet<qint64> m_listed;
    // What each of those was last listed as, named in `m_listingsLocale`: a
    // look that found nothing new lists the same apps.
    mutable QHash<qint64, QList<RunningApp>> m_listings;
    mutable QString m_listingsLocale;
    // Programs looked at for a display connection: the look at the
    // display's clients each was last compared with.
    mutable QHash<qint64, quint64> m_comparedAt;
    // The earliest of those looks among the programs still waiting to draw:
    // no look at the clients up to it found one that came since.
    mutable quint64 m_waitingComparedAt = 0;
    // The sockets of the unknown programs found connected to the display,
    // which may relay it to others.
    mutable QHash<qint64, QSet<quint64>> m_relaySockets;
    // The display's clients at the last look at them, each with the look
    // that first found it; looks are numbered from 1.
    mutable QHash<quint64, quint64> m_clients;
    mutable quint64 m_clientLooks = 0;
};

} // namespace Platform
