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
    const ProcTable table(procRoot);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QByteArray &line : list.readAll().split('\n')) {
        bool numeric = false;
        const qint64 pid = line.trimmed().toLongLong(&numeric);
        if (!numeric || pid <= 0 || pid == self)
            continue;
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
    return m_table.isOpen() && Pidfd::open(::getpid()).isValid();
}

void ProcWorkspace::readEntries() const
{
    m_entriesChanged = false;
    m_entries = DesktopEntries(m_dataDirs);
    m_examined.clear();
    if (!m_entriesWatch.directories().isEmpty())
        m_entriesWatch.removePaths(m_entriesWatch.directories());
    if (!m_entries.watchedFolders().isEmpty())
        m_entriesWatch.addPaths(m_entries.watchedFolders());
}

std::optional<ProcWorkspace::Identity> ProcWorkspace::identify(const ProcessRecord &process) const
{
    const QString unit = process.unit();
    const auto unitId = DesktopEntries::desktopIdOfUnit(unit);
    const auto byProgram = m_entries.byExecutable(process.executable);
    Identity identity;
    if (unitId) {
        const QString unitIdentifier = DesktopEntries::identifierFor(*unitId);
        if (byProgram && !byProgram->hidden && byProgram->identifier != unitIdentifier) {
            identity = {byProgram->desktopId, byProgram, false, false};
        } else {
            identity = {*unitId, m_entries.byDesktopId(*unitId), true, false};
            // A session helper started from an autostart entry.
            if (DesktopEntries::isAutostartUnit(unit))
                identity.entry.reset();
        }
    } else if (process.launchedDesktopId) {
        identity = {*process.launchedDesktopId, m_entries.byDesktopId(*process.launchedDesktopId), false, false};
    } else if (byProgram) {
        identity = {byProgram->desktopId, byProgram, false, false};
    } else {
        return std::nullopt;
    }
    identity.regular = identity.entry && !identity.entry->hidden
        && !DesktopEntries::isDesktopComponent(identity.desktopId)
        && !DesktopEntries::isDesktopComponent(process.executable);
    return identity;
}

std::optional<ProcWorkspace::Identity> ProcWorkspace::identityOf(const ProcessRecord &process) const
{
    Examined &examined = m_examined[process.pid];
    if (examined.serial != process.serial)
        examined = {process.serial, identify(process)};
    return examined.identity;
}

QList<RunningApp> ProcWorkspace::runningApplications() const
{
    return applications(ProcTable::Pass::Full);
}

QList<RunningApp> ProcWorkspace::runningApplicationsQuickly() const
{
    return applications(ProcTable::Pass::NewOnly);
}

QList<RunningApp> ProcWorkspace::applications(ProcTable::Pass pass) const
{
    if (m_entriesChanged)
        readEntries();
    const QHash<qint64, ProcessRecord> &processes = m_table.update(pass);
    m_examined.removeIf([&](QHash<qint64, Examined>::iterator entry) { return !processes.contains(entry.key()); });
    const qint64 self = QCoreApplication::applicationPid();
    const QString locale = DesktopEntries::localeOf(m_language());

    QList<RunningApp> apps;
    for (const ProcessRecord &process : processes) {
        if (process.pid == self)
            continue;
        const auto identity = identityOf(process);
        if (!identity)
            continue;
        const QString identifier = DesktopEntries::identifierFor(identity->desktopId);
        // Helpers of an app (its child processes) are closed with it.
        const auto parent = processes.constFind(process.parent);
        if (parent != processes.constEnd()) {
            const auto parentIdentity = identityOf(*parent);
            if (parentIdentity && DesktopEntries::identifierFor(parentIdentity->desktopId) == identifier)
                continue;
        }
        RunningApp running;
        running.pid = process.pid;
        running.bundleIdentifier = identifier;
        running.localizedName = identity->entry ? identity->entry->nameFor(locale) : process.executable;
        running.startTime = process.startTime;
        running.regular = identity->regular;
        apps.append(running);
    }
    std::sort(apps.begin(), apps.end(), [](const RunningApp &a, const RunningApp &b) { return a.pid < b.pid; });
    return apps;
}

// The process and its children, each pinned and checked to be the process
// the table knows.
std::vector<Pidfd> ProcWorkspace::processTree(qint64 pid, quint64 startTime) const
{
    const QHash<qint64, ProcessRecord> &processes = m_table.update(ProcTable::Pass::NewOnly);
    std::vector<Pidfd> tree;
    QList<QPair<qint64, quint64>> pending{{pid, startTime}};
    while (!pending.isEmpty()) {
        const auto [next, started] = pending.takeFirst();
        Pidfd process = Pidfd::open(next);
        const auto current = m_table.read(next);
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
    const auto identity = identify(*current);

    std::unique_ptr<PidfdGroup> group;
    if (identity && identity->fromUnit) {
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
    if (!group->requestQuit())
        return nullptr;
    return group;
}

} // namespace Platform
