/*
 * Builds the list of running apps by matching processes to desktop entries, and asks a chosen app
 * to quit. Each scan goes through look, which refreshes the entries if needed and updates the
 * process table; noteChanges then identifies just the processes reported as changed, and listApps
 * reduces the stored identities to one row per app. The const methods share these mutable caches
 * without a lock, so calls must not overlap between threads. requestQuit instead reads its target
 * afresh before signalling anything.
 */
#include "procworkspace.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace Platform {

namespace {

// The processes of a control group, each pinned and checked to still be in
// it (a pid read from the list may have passed to another process since).
std::vector<Pidfd> groupMembers(const QString &procRoot, const QString &cgroupRoot, const QString &cgroup)
{
    std::vector<Pidfd> members;
    QFile list(cgroupRoot + cgroup + QStringLiteral("/cgroup.procs"));
    if (!list.open(QIODevice::ReadOnly))
        return members;
    // A table of its own, since this function is also called later through the PidfdGroup and must
    // not depend on the workspace still being there.
    const ProcTable table(procRoot);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QByteArray &line : list.readAll().split('\n')) {
        bool numeric = false;
        const qint64 pid = line.trimmed().toLongLong(&numeric);
        // Also drops the empty piece after the last newline, and this process, which must not
        // signal itself.
        if (!numeric || pid <= 0 || pid == self)
            continue;
        // Pinning comes before reading the record. The other way round, the pid could change hands
        // in between, and the descriptor would pin a stranger that was never checked.
        Pidfd process = Pidfd::open(pid);
        if (!process.isValid() || process.hasExited())
            continue;
        const auto record = table.read(pid);
        if (record && record->cgroup == cgroup)
            members.push_back(std::move(process));
    }
    return members;
}

} // namespace

// The table and the entries are built from the members, as the parameters have been moved from by
// then; m_procRoot and m_dataDirs must therefore stay declared before them.
ProcWorkspace::ProcWorkspace(Language language, QStringList dataDirs, QString procRoot, QString cgroupRoot)
    : m_language(std::move(language))
    , m_dataDirs(std::move(dataDirs))
    , m_procRoot(std::move(procRoot))
    , m_cgroupRoot(std::move(cgroupRoot))
    , m_table(m_procRoot)
    , m_entries(m_dataDirs)
{
    // Installing or removing an app changes its folder: the entries are read
    // again before the next scan.
    const auto changed = [this] { m_entriesChanged = true; };
    QObject::connect(&m_entriesWatch, &QFileSystemWatcher::directoryChanged, &m_entriesWatch, changed);
    if (!m_entries.watchedFolders().isEmpty())
        m_entriesWatch.addPaths(m_entries.watchedFolders());
}

bool ProcWorkspace::canCloseApps() const
{
    // Opening a pidfd for this very process shows whether the system offers pidfds at all, without
    // which nothing could be pinned.
    return m_table.isOpen() && Pidfd::open(::getpid()).isValid();
}

void ProcWorkspace::readEntries() const
{
    m_entriesChanged = false;
    m_entries = DesktopEntries(m_dataDirs);
    // The new entries may name other folders, so the watch list is replaced as a whole.
    if (!m_entriesWatch.directories().isEmpty())
        m_entriesWatch.removePaths(m_entriesWatch.directories());
    if (!m_entries.watchedFolders().isEmpty())
        m_entriesWatch.addPaths(m_entries.watchedFolders());
    // Every process is identified again.
    m_identities.clear();
    // Passing every known pid as freshly read makes noteChanges match each one against the new
    // entries.
    noteChanges({m_table.processes().keys(), {}});
}

void ProcWorkspace::noteChanges(const ProcTable::Changes &changes) const
{
    // Ended pids go first, so a pid in both lists keeps its new identity. A process read again
    // without finding an app loses its old one. Each key of m_identities must stay a pid of the
    // table, because listApps looks it up without a check.
    for (const qint64 pid : changes.ended)
        m_identities.remove(pid);
    const QHash<qint64, ProcessRecord> &processes = m_table.processes();
    for (const qint64 pid : changes.read) {
        const auto process = processes.constFind(pid);
        auto identity = process != processes.cend() ? identify(*process) : std::nullopt;
        if (identity)
            m_identities.insert(pid, std::move(*identity));
        else
            m_identities.remove(pid);
    }
}

void ProcWorkspace::look(ProcTable::Pass pass) const
{
    // Entries come first, so that processes read in this pass are matched against the current
    // ones.
    if (m_entriesChanged)
        readEntries();
    noteChanges(m_table.update(pass));
}

std::optional<ProcWorkspace::Identity> ProcWorkspace::identify(const ProcessRecord &process) const
{
    const QString unit = process.unit();
    const auto unitId = DesktopEntries::desktopIdOfUnit(unit);
    const auto byProgram = m_entries.byExecutable(process.executable);
    QString desktopId;
    std::optional<DesktopApp> entry;
    bool fromUnit = false;
    // Another visible app's program run inside a unit is that app.
    const bool programWins = byProgram && !byProgram->hidden
        && (!unitId || byProgram->identifier != DesktopEntries::identifierFor(*unitId));
    // A browser run from a terminal has the terminal's unit but its own visible entry: programWins
    // is true, both id branches are passed over and byProgram decides. When unit and program name
    // the same app, the unit is kept.
    if (unitId && !programWins) {
        desktopId = *unitId;
        // Lets requestQuit signal the whole control group. It stays false for the browser in the
        // terminal's unit, so quitting the browser does not take the terminal along.
        fromUnit = true;
        // A session helper started from an autostart entry has no entry.
        if (!DesktopEntries::isAutostartUnit(unit))
            entry = m_entries.byDesktopId(*unitId);
    } else if (!unitId && process.launchedDesktopId) {
        desktopId = *process.launchedDesktopId;
        entry = m_entries.byDesktopId(desktopId);
    } else if (byProgram) {
        desktopId = byProgram->desktopId;
        entry = byProgram;
    } else {
        return std::nullopt;
    }
    // An app without an entry is still identified, but not as regular. This is worked out before
    // the entry is moved away below.
    const bool regular = entry && !entry->hidden && !DesktopEntries::isDesktopComponent(desktopId)
        && !DesktopEntries::isDesktopComponent(process.executable);
    return Identity{desktopId, std::move(entry), fromUnit, regular, DesktopEntries::identifierFor(desktopId)};
}

QList<RunningApp> ProcWorkspace::runningApplications() const
{
    look(ProcTable::Pass::Full);
    return listApps();
}

QList<RunningApp> ProcWorkspace::runningApplicationsQuickly() const
{
    // Processes that ended, or whose pid passed to another, are noticed only
    // for the apps listed.
    look(ProcTable::Pass::NewOnly);
    return confirmed(listApps());
}

QList<RunningApp> ProcWorkspace::listApps() const
{
    const qint64 self = QCoreApplication::applicationPid();
    const QString locale = DesktopEntries::localeOf(m_language());
    const QHash<qint64, ProcessRecord> &processes = m_table.processes();
    QList<RunningApp> apps;
    for (auto identity = m_identities.cbegin(); identity != m_identities.cend(); ++identity) {
        const ProcessRecord &process = *processes.constFind(identity.key());
        if (process.pid == self)
            continue;
        // Helpers of an app (its child processes) are closed with it.
        const auto parent = m_identities.constFind(process.parent);
        // With processes 100, 101 and 102 of one app, each the child of the one before, only 100
        // is listed. Only the direct parent is looked at, so if 101 had no identity, 102 would be
        // listed too.
        if (parent != m_identities.cend() && parent->identifier == identity->identifier)
            continue;
        RunningApp running;
        running.pid = process.pid;
        running.bundleIdentifier = identity->identifier;
        running.localizedName = identity->entry ? identity->entry->nameFor(locale) : process.executable;
        running.startTime = process.startTime;
        running.regular = identity->regular;
        apps.append(running);
    }
    // The hash has no fixed order; sorting by pid keeps the list steady between calls.
    std::sort(apps.begin(), apps.end(), [](const RunningApp &a, const RunningApp &b) { return a.pid < b.pid; });
    return apps;
}

QList<RunningApp> ProcWorkspace::confirmed(QList<RunningApp> apps) const
{
    // Each pid is confirmed once, which lets the loop end. If 100 has ended and left its helper
    // 101, the first round drops 100, the rebuilt list shows 101, and the second round confirms
    // that one.
    QSet<qint64> checked;
    for (;;) {
        bool changed = false;
        for (const RunningApp &app : std::as_const(apps)) {
            if (checked.contains(app.pid))
                continue;
            checked.insert(app.pid);
            const ProcTable::Changes changes = m_table.confirm(app.pid);
            if (!changes.read.isEmpty() || !changes.ended.isEmpty()) {
                noteChanges(changes);
                changed = true;
            }
        }
        // An app that ended may leave its helpers at the top.
        if (!changed)
            return apps;
        apps = listApps();
    }
}

// The process and its children, each pinned and checked to be the process
// the table knows.
std::vector<Pidfd> ProcWorkspace::processTree(qint64 pid, quint64 startTime) const
{
    look(ProcTable::Pass::NewOnly);
    const QHash<qint64, ProcessRecord> &processes = m_table.processes();
    std::vector<Pidfd> tree;
    QList<QPair<qint64, quint64>> pending{{pid, startTime}};
    while (!pending.isEmpty()) {
        const auto [next, started] = pending.takeFirst();
        Pidfd process = Pidfd::open(next);
        const auto current = m_table.read(next);
        // A process that ended or whose pid was reused is dropped without following its children.
        // For the others, children are added whatever app they were identified as, parents ahead
        // of children.
        if (!process.isValid() || !current || current->startTime != started)
            continue;
        tree.push_back(std::move(process));
        for (const ProcessRecord &child : processes) {
            if (child.parent == next)
                pending.append({child.pid, child.startTime});
        }
    }
    return tree;
}

std::unique_ptr<AppProcess> ProcWorkspace::requestQuit(const RunningApp &app)
{
    if (app.pid <= 0 || app.pid == QCoreApplication::applicationPid())
        return nullptr;
    // The pidfd pins the process; make sure it is the one that was listed.
    const Pidfd process = Pidfd::open(app.pid);
    const auto current = m_table.read(app.pid);
    if (!process.isValid() || !current || current->startTime != app.startTime || process.hasExited())
        return nullptr;
    // Identified from the fresh record, not from the stored identity, as the process may have
    // started another program since it was listed.
    const auto identity = identify(*current);

    std::unique_ptr<PidfdGroup> group;
    if (identity && identity->fromUnit) {
        // The roots and the group's path are captured as copies, so the returned group can look
        // for new members without referring to this workspace.
        PidfdGroup::Members members = [procRoot = m_procRoot, cgroupRoot = m_cgroupRoot, cgroup = current->cgroup] {
            return groupMembers(procRoot, cgroupRoot, cgroup);
        };
        std::vector<Pidfd> pinned = members();
        if (!pinned.empty())
            group = std::make_unique<PidfdGroup>(std::move(pinned), std::move(members));
    }
    // Outside a unit of its own, or where the unit's processes cannot be read.
    if (!group)
        group = std::make_unique<PidfdGroup>(processTree(app.pid, app.startTime));
    // Null tells the caller that no process could be asked, so there is nothing to wait for.
    if (!group->requestQuit())
        return nullptr;
    return group;
}

} // namespace Platform
