#include "procworkspace.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <limits>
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

// The apps a process is listed as: its app, the apps it claims to be, and
// its program while that draws, named by the first claim with an entry.
QList<RunningApp> listingsOf(const ProcessIdentity &identity, const ProcessRecord &process, const QString &locale)
{
    const auto listing = [&](const QString &identifier, const std::optional<DesktopApp> &entry, bool regular) {
        RunningApp running;
        running.pid = process.pid;
        running.bundleIdentifier = identifier;
        running.localizedName = entry ? entry->nameFor(locale) : process.executable;
        running.startTime = process.startTime;
        running.regular = regular;
        return running;
    };
    QList<RunningApp> apps;
    if (identity.app)
        apps.append(listing(identity.app->identifier, identity.app->entry, identity.app->regular));
    std::optional<DesktopApp> named;
    for (const ProcessIdentity::App &claim : identity.claims) {
        apps.append(listing(claim.identifier, claim.entry, false));
        if (!named)
            named = claim.entry;
    }
    if (identity.drawing)
        apps.append(listing(identity.program, named, true));
    return apps;
}

// Whether the process is listed as any app.
bool listsAny(const ProcessIdentity &identity)
{
    return identity.app || !identity.claims.isEmpty() || identity.drawing;
}

bool listsAs(const ProcessIdentity &identity, const QString &identifier)
{
    return (identity.app && identity.app->identifier == identifier)
        || (identity.drawing && identity.program == identifier)
        || std::any_of(identity.claims.cbegin(), identity.claims.cend(),
                       [&](const ProcessIdentity::App &claim) { return claim.identifier == identifier; });
}

} // namespace

ProcWorkspace::ProcWorkspace(Language language, DesktopFolders folders, ProcHost host)
    : m_language(std::move(language))
    , m_folders(std::move(folders))
    , m_host(std::move(host))
    , m_files(m_host.fileRoot, m_host.user)
    , m_table(m_host.procRoot)
    , m_entries(DesktopFolders({}), m_files)
    , m_identifier(m_entries, m_files, m_host.procRoot)
{
    // Installing or removing an app changes its folder: the entries are read
    // again before the next scan. They are first read by the first scan, not
    // here: a start that looks at no process reads none.
    const auto changed = [this] { m_entriesChanged = true; };
    QObject::connect(&m_entriesWatch, &QFileSystemWatcher::directoryChanged, &m_entriesWatch, changed);
}

bool ProcWorkspace::canCloseApps() const
{
    return m_table.isOpen() && Pidfd::open(::getpid()).isValid();
}

void ProcWorkspace::readEntries() const
{
    m_entriesChanged = false;
    m_entries = DesktopEntries(m_folders, m_files);
    if (!m_entriesWatch.directories().isEmpty())
        m_entriesWatch.removePaths(m_entriesWatch.directories());
    if (!m_entries.watchedFolders().isEmpty())
        m_entriesWatch.addPaths(m_entries.watchedFolders());
    // Every process is identified again.
    m_identities.clear();
    m_listed.clear();
    m_listings.clear();
    m_comparedAt.clear();
    m_relaySockets.clear();
    noteChanges({m_table.processes().keys(), {}});
}

void ProcWorkspace::noteChanges(const ProcTable::Changes &changes) const
{
    for (const qint64 pid : changes.ended) {
        m_identities.remove(pid);
        m_listed.remove(pid);
        m_listings.remove(pid);
        m_comparedAt.remove(pid);
        m_relaySockets.remove(pid);
    }
    const QHash<qint64, ProcessRecord> &processes = m_table.processes();
    for (const qint64 pid : changes.read) {
        m_comparedAt.remove(pid);
        m_relaySockets.remove(pid);
        m_listings.remove(pid);
        const auto process = processes.constFind(pid);
        if (process == processes.cend()) {
            m_listed.remove(pid);
            m_identities.remove(pid);
            continue;
        }
        ProcessIdentity identity = m_identifier.identify(*process);
        if (listsAny(identity))
            m_listed.insert(pid);
        else
            m_listed.remove(pid);
        m_identities.emplace(pid, std::move(identity));
    }
    // A program read afresh has not been compared with the display's clients.
    if (!changes.read.isEmpty())
        m_waitingComparedAt = 0;
}

void ProcWorkspace::noteDrawing(std::optional<quint64> newestClient) const
{
    // A program may open its first window at any time: each look compares
    // the programs not yet drawing with the display's clients, unless no
    // client came since every one of them was compared.
    if (newestClient && *newestClient <= m_waitingComparedAt)
        return;
    QList<qint64> waiting;
    for (auto identity = m_identities.cbegin(); identity != m_identities.cend(); ++identity) {
        if ((identity->unknown || identity->recheckCode) && !identity->drawing)
            waiting.append(identity.key());
    }
    const QHash<qint64, ProcessRecord> &processes = m_table.processes();
    while (!waiting.isEmpty()) {
        if (!newestClient)
            newestClient = lookAtClients();
        bool relaysFound = false;
        // A program compared with the clients already is connected only if
        // a client came since: its sockets are read again only then.
        waiting.removeIf([&](qint64 pid) {
            quint64 &comparedAt = m_comparedAt[pid];
            if (comparedAt >= *newestClient)
                return false;
            comparedAt = m_clientLooks;
            const auto sockets = DisplayClients::socketsOf(processes.value(pid).folder(m_host.procRoot));
            // A process whose connections cannot be read may be drawing.
            const bool drawing = !sockets || std::any_of(sockets->cbegin(), sockets->cend(), [this](quint64 socket) {
                return m_clients.contains(socket);
            });
            if (!drawing)
                return false;
            ProcessIdentity &identity = m_identities[pid];
            m_listings.remove(pid);
            // A system program's code is looked at once more before its
            // window counts as the program's: what it loaded since may be a
            // game.
            if (identity.recheckCode) {
                identity = m_identifier.identify(processes.value(pid));
                identity.recheckCode = false;
                if (!identity.unknown)
                    return true;
            }
            identity.drawing = true;
            m_listed.insert(pid);
            if (sockets) {
                m_relaySockets.insert(pid, *sockets);
                relaysFound = true;
            }
            return true;
        });
        // A program found drawing may relay the display to others: their
        // clients are looked for once more.
        if (!relaysFound)
            break;
        newestClient.reset();
    }
    m_waitingComparedAt = std::numeric_limits<quint64>::max();
    for (const qint64 pid : std::as_const(waiting))
        m_waitingComparedAt = std::min(m_waitingComparedAt, m_comparedAt.value(pid));
}

quint64 ProcWorkspace::lookAtClients() const
{
    QSet<quint64> relaySockets;
    for (const QSet<quint64> &sockets : std::as_const(m_relaySockets))
        relaySockets.unite(sockets);
    const quint64 look = ++m_clientLooks;
    QHash<quint64, quint64> clients;
    quint64 newest = 0;
    const QSet<quint64> shown = m_host.displayClients(relaySockets);
    for (const quint64 client : shown) {
        const quint64 found = m_clients.value(client, look);
        clients.insert(client, found);
        newest = std::max(newest, found);
    }
    m_clients = std::move(clients);
    return newest;
}

void ProcWorkspace::look(Look look) const
{
    if (m_entriesChanged)
        readEntries();
    // What must close at once is what the new processes' programs and
    // launchers make apps, and what their units do: the control groups of the
    // new processes in the units of the user's apps are read (the units list
    // them, which spares reading every new process's), and any other's names
    // no app. Which programs draw, the looks that follow tell.
    if (look == Look::newProcesses) {
        const ProcTable::Changes changes
            = m_table.update(ProcTable::Pass::NewOnly, ProcTable::Depth::ProgramAndLauncher);
        noteChanges(changes);
        if (!changes.read.isEmpty())
            noteChanges(m_table.completeRecords(appUnitProcesses()));
        return;
    }
    noteChanges(m_table.completeRecords());
    noteChanges(m_table.update(look == Look::full ? ProcTable::Pass::Full : ProcTable::Pass::NewOnly));
    if (look == Look::full) {
        noteDrawing();
        return;
    }
    // A program connects to the display as it starts: when a client came, the
    // one that connected may be a process that replaced its program, so every
    // process's program is checked.
    const quint64 newestClient = lookAtClients();
    const bool clientCame = newestClient == m_clientLooks;
    noteChanges(m_table.checkPrograms(clientCame ? ProcTable::Check::every : ProcTable::Check::due));
    noteDrawing(newestClient);
}

QSet<qint64> ProcWorkspace::appUnitProcesses() const
{
    const QString slice
        = m_host.cgroupRoot + QStringLiteral("/user.slice/user-%1.slice/user@%1.service/app.slice").arg(::getuid());
    QSet<qint64> processes;
    QDirIterator units(slice, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (units.hasNext()) {
        units.next();
        // A unit of an app, or any unit in an app's slice (a terminal's tabs).
        const QStringList path = units.filePath().mid(slice.size() + 1).split(QLatin1Char('/'));
        if (std::none_of(path.cbegin(), path.cend(),
                         [](const QString &unit) { return DesktopEntries::desktopIdOfUnit(unit).has_value(); }))
            continue;
        QFile list(units.filePath() + QStringLiteral("/cgroup.procs"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : list.readAll().split('\n')) {
            bool numeric = false;
            if (const qint64 pid = line.toLongLong(&numeric); numeric)
                processes.insert(pid);
        }
    }
    return processes;
}

QList<RunningApp> ProcWorkspace::runningApplications() const
{
    look(Look::full);
    return listApps();
}

QList<RunningApp> ProcWorkspace::runningApplicationsQuickly() const
{
    // Processes that ended, or whose pid passed to another, are noticed only
    // for the apps listed.
    look(Look::newProcessesAndPrograms);
    return confirmed(listApps());
}

QList<RunningApp> ProcWorkspace::knownRunningApplications() const
{
    look(Look::newProcesses);
    return confirmed(listApps());
}

QList<RunningApp> ProcWorkspace::listApps() const
{
    const QString locale = DesktopEntries::localeOf(m_language());
    if (locale != m_listingsLocale) {
        m_listings.clear();
        m_listingsLocale = locale;
    }
    const QHash<qint64, ProcessRecord> &processes = m_table.processes();
    QList<RunningApp> apps;
    for (const qint64 pid : std::as_const(m_listed)) {
        if (pid == m_self)
            continue;
        const ProcessRecord &process = *processes.constFind(pid);
        auto listings = m_listings.find(pid);
        if (listings == m_listings.end())
            listings = m_listings.insert(pid, listingsOf(*m_identities.constFind(pid), process, locale));
        const auto parent = m_identities.constFind(process.parent);
        for (const RunningApp &app : std::as_const(*listings)) {
            // Helpers of an app (its child processes) are closed with it.
            if (parent == m_identities.cend() || !listsAs(*parent, *app.bundleIdentifier))
                apps.append(app);
        }
    }
    std::stable_sort(apps.begin(), apps.end(), [](const RunningApp &a, const RunningApp &b) { return a.pid < b.pid; });
    return apps;
}

QList<RunningApp> ProcWorkspace::confirmed(QList<RunningApp> apps) const
{
    QSet<qint64> checked;
    for (;;) {
        QList<qint64> unchecked;
        for (const RunningApp &app : std::as_const(apps)) {
            if (!checked.contains(app.pid)) {
                checked.insert(app.pid);
                unchecked.append(app.pid);
            }
        }
        const ProcTable::Changes changes = m_table.confirm(unchecked);
        // An app that ended may leave its helpers at the top.
        if (changes.read.isEmpty() && changes.ended.isEmpty())
            return apps;
        noteChanges(changes);
        apps = listApps();
    }
}

// The process and its children, each pinned and checked to be the process
// the table knows.
std::vector<Pidfd> ProcWorkspace::processTree(qint64 pid, quint64 startTime) const
{
    // Children started since the last look.
    noteChanges(m_table.update(ProcTable::Pass::NewOnly));
    const QHash<qint64, ProcessRecord> &processes = m_table.processes();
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
    if (app.pid <= 0 || app.pid == m_self)
        return nullptr;
    // The pidfd pins the process; make sure it is the one that was listed.
    const Pidfd process = Pidfd::open(app.pid);
    const auto current = m_table.read(app.pid);
    if (!process.isValid() || !current || current->startTime != app.startTime || process.hasExited())
        return nullptr;
    const auto known = m_identities.constFind(app.pid);
    const ProcessRecord record = m_table.processes().value(app.pid);
    const ProcessIdentity identity
        = known != m_identities.cend() && record.startTime == app.startTime && record.complete
        ? *known
        : m_identifier.identify(*current);

    std::unique_ptr<PidfdGroup> group;
    if (identity.app && identity.app->fromUnit && identity.app->identifier == app.bundleIdentifier) {
        PidfdGroup::Members members = [procRoot = m_host.procRoot, cgroupRoot = m_host.cgroupRoot,
                                       cgroup = current->cgroup] { return groupMembers(procRoot, cgroupRoot, cgroup); };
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
