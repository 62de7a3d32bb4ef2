#include "proctable.h"

#include "loadedcode.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// Reads a whole file below the directory descriptor; nothing when it cannot
// be opened.
std::optional<QByteArray> readAt(int dirFd, const char *path)
{
    const int fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray contents;
    std::array<char, 4096> chunk;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        contents.append(chunk.data(), got);
    }
    ::close(fd);
    return contents;
}

// Reads what an open file holds from its start: a /proc file shows its
// contents afresh each time. Nothing when it cannot be read.
template <size_t Size>
std::optional<ssize_t> readFromStart(int fd, std::array<char, Size> &buffer)
{
    if (fd < 0)
        return std::nullopt;
    ssize_t size = -1;
    do {
        size = ::pread(fd, buffer.data(), buffer.size(), 0);
    } while (size < 0 && errno == EINTR);
    return size >= 0 ? std::optional(size) : std::nullopt;
}

// A pid as the name of its folder.
struct PidName
{
    std::array<char, 24> text{};
    explicit PidName(qint64 pid) { std::to_chars(text.data(), text.data() + text.size() - 1, pid); }
    operator const char *() const { return text.data(); }
};

// "<pid>/<file>" into a fixed buffer, or "<pid>/task/<thread>/<file>" to
// read through a live thread.
struct PidPath
{
    std::array<char, 96> text{};
    PidPath(const char *pidName, const char *file, qint64 thread = 0)
    {
        // Each process's files are named this way: put together by hand, as
        // the formatting functions cost more than the name.
        char *at = text.data();
        const auto append = [&](const char *part) {
            at = std::copy_n(part, std::min(std::strlen(part), size_t(text.data() + text.size() - 1 - at)), at);
        };
        append(pidName);
        if (thread > 0) {
            append("/task/");
            append(PidName(thread));
        }
        append("/");
        append(file);
    }
    operator const char *() const { return text.data(); }
};

using LinkTarget = std::array<char, PATH_MAX>;

// Where the process's exe link points, read into `target`; empty when it
// cannot be read (the process ended, or it may not be inspected).
QByteArrayView programPath(int dirFd, const char *pidName, qint64 thread, LinkTarget &target)
{
    const ssize_t length = ::readlinkat(dirFd, PidPath(pidName, "exe", thread), target.data(), target.size());
    return length > 0 ? QByteArrayView(target.data(), length) : QByteArrayView();
}

bool parseNumber(const char *begin, const char *end, qint64 &value)
{
    const auto [ptr, error] = std::from_chars(begin, end, value);
    return error == std::errc() && ptr == end;
}

// The control group on the unified hierarchy, else systemd's own one.
QString cgroupPath(const QByteArray &contents)
{
    QByteArray named;
    for (const QByteArray &line : contents.split('\n')) {
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3));
        if (const qsizetype at = line.indexOf(":name=systemd:"); at >= 0)
            named = line.mid(at + qsizetype(sizeof(":name=systemd:") - 1));
    }
    return QString::fromUtf8(named);
}

// The desktop file named by the launcher of this process. GIO names it with
// the pid it launched, so a value inherited by a child process is ignored.
std::optional<QString> launchedDesktopId(const QByteArray &environment, qint64 pid)
{
    QByteArray gioFile;
    QByteArray gioPid;
    QByteArray bamfFile;
    for (const QByteArray &variable : environment.split('\0')) {
        if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            gioFile = variable.mid(qsizetype(sizeof("GIO_LAUNCHED_DESKTOP_FILE=") - 1));
        else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            gioPid = variable.mid(qsizetype(sizeof("GIO_LAUNCHED_DESKTOP_FILE_PID=") - 1));
        else if (variable.startsWith("BAMF_DESKTOP_FILE_HINT="))
            bamfFile = variable.mid(qsizetype(sizeof("BAMF_DESKTOP_FILE_HINT=") - 1));
    }
    qint64 launched = 0;
    const QByteArray file
        = !gioFile.isEmpty() && parseNumber(gioPid.cbegin(), gioPid.cend(), launched) && launched == pid ? gioFile
                                                                                                         : bamfFile;
    QString name = QFile::decodeName(file.mid(file.lastIndexOf('/') + 1));
    if (!name.endsWith(QLatin1String(".desktop")) || name.size() <= 8)
        return std::nullopt;
    name.chop(8);
    return name;
}

// An entry of a pid in /proc: its header, up to ten digits and the end of
// the name, aligned.
constexpr qint64 pidEntrySize = 32;
constexpr qint64 listingBufferSize = 32768;

// Lists the pid entries from the listing position `from` on, each with the
// position it is listed from, while `visit` returns true. The kernel prepares
// every entry it hands out, so about `expected` entries are asked for at a
// time: a look for a few new pids lists no more than those.
template <typename Visit>
void listPids(int dirFd, off_t from, qint64 expected, Visit visit)
{
    off_t at = ::lseek(dirFd, from, SEEK_SET);
    if (at < 0)
        return;
    std::array<char, listingBufferSize> buffer;
    const size_t wanted = size_t(std::clamp((expected + 1) * pidEntrySize, qint64(1024), listingBufferSize));
    for (;;) {
        const ssize_t size = ::getdents64(dirFd, buffer.data(), wanted);
        if (size <= 0)
            return;
        for (ssize_t offset = 0; offset < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer.data() + offset);
            offset += entry->d_reclen;
            const off_t entryAt = std::exchange(at, entry->d_off);
            const char *name = entry->d_name;
            qint64 pid = 0;
            if (name[0] < '1' || name[0] > '9' || !parseNumber(name, name + std::strlen(name), pid))
                continue;
            if (!visit(name, pid, entryAt))
                return;
        }
    }
}

} // namespace

struct ProcTable::Status
{
    qint64 parent = 0;
    quint64 startTime = 0;
    QByteArray command;
    // Ended and not yet reaped by its parent. A process whose first thread
    // ended while others run on shows the same state, with more threads.
    bool zombie = false;
    bool firstThreadEnded = false;
    // One of the kernel's own threads, which run no program.
    bool kernelThread = false;
    // On its way out: its program goes before it turns into a zombie.
    bool ending = false;
};

QString ProcessRecord::unit() const
{
    return cgroup.mid(cgroup.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ProcessRecord::folder(const QString &procRoot) const
{
    return thread > 0 ? QStringLiteral("%1/%2/task/%3").arg(procRoot).arg(pid).arg(thread)
                      : QStringLiteral("%1/%2").arg(procRoot).arg(pid);
}

ProcTable::ProcTable(const QString &procRoot)
    : m_dirFd(::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    , m_user(::getuid())
{
    struct statfs info
    {};
    m_kernelProc = m_dirFd >= 0 && ::fstatfs(m_dirFd, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
    m_ordered = m_kernelProc;
    if (m_ordered)
        m_loadavgFd = ::openat(m_dirFd, "loadavg", O_RDONLY | O_CLOEXEC);
}

ProcTable::~ProcTable()
{
    if (m_loadavgFd >= 0)
        ::close(m_loadavgFd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

// stat: "pid (comm) state ppid … starttime …"; comm may hold blanks and
// parentheses, so the fields start after the last ')'.
std::optional<ProcTable::Status> ProcTable::readStatus(const char *pidName) const
{
    const int fd = ::openat(m_dirFd, PidPath(pidName, "stat"), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto status = statusIn(fd);
    ::close(fd);
    return status;
}

std::optional<ProcTable::Status> ProcTable::statusIn(int fd)
{
    std::array<char, 1024> buffer;
    const std::optional<ssize_t> read = readFromStart(fd, buffer);
    if (!read || *read <= 0)
        return std::nullopt;
    const ssize_t size = *read;
    const char *begin = buffer.data();
    const char *end = begin + size;
    const char *open = static_cast<const char *>(std::memchr(begin, '(', size_t(size)));
    const char *close = end;
    while (close > begin && *(close - 1) != ')')
        --close;
    if (!open || close <= open)
        return std::nullopt;
    Status status;
    status.command = QByteArray(open + 1, close - 1 - (open + 1));
    // Field 0 is the state, 1 the parent, 6 the kernel's flags, 17 the
    // threads, 19 the start time.
    constexpr quint64 kernelThreadFlag = 0x00200000;
    constexpr quint64 endingFlag = 0x00000004;
    const char *field = close;
    bool ended = false;
    for (int index = 0; index <= 19; ++index) {
        while (field < end && *field == ' ')
            ++field;
        const char *fieldEnd = field;
        while (fieldEnd < end && *fieldEnd != ' ' && *fieldEnd != '\n')
            ++fieldEnd;
        qint64 threads = 0;
        if (index == 0)
            ended = field < end && (*field == 'Z' || *field == 'X');
        else if (index == 1)
            std::from_chars(field, fieldEnd, status.parent);
        else if (quint64 flags = 0; index == 6 && std::from_chars(field, fieldEnd, flags).ec == std::errc()) {
            status.kernelThread = (flags & kernelThreadFlag) != 0;
            status.ending = (flags & endingFlag) != 0;
        } else if (index == 17 && ended && std::from_chars(field, fieldEnd, threads).ec == std::errc()) {
            status.zombie = threads <= 1;
            status.firstThreadEnded = threads > 1;
        } else if (index == 19 && std::from_chars(field, fieldEnd, status.startTime).ec != std::errc())
            return std::nullopt;
        if (fieldEnd == end)
            return index == 19 ? std::optional(status) : std::nullopt;
        field = fieldEnd;
    }
    return status;
}

std::optional<ProcessRecord> ProcTable::examine(const char *pidName, qint64 pid, Status status, Depth depth) const
{
    ProcessRecord record;
    record.pid = pid;
    record.parent = status.parent;
    record.startTime = status.startTime;
    record.command = status.command;
    if (status.firstThreadEnded)
        record.thread = liveThread(pidName, pid);

    LinkTarget target;
    record.programPath = programPath(m_dirFd, pidName, record.thread, target).toByteArray();
    if (!record.programPath.isEmpty()) {
        QByteArray path = record.programPath;
        // A program replaced by an update while it runs.
        if (path.endsWith(" (deleted)"))
            path.chop(qsizetype(sizeof(" (deleted)") - 1));
        record.executable = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    } else {
        record.executable = QString::fromUtf8(status.command);
    }
    // What its launcher named comes with its program: an app launched from
    // its entry is known as soon as the process is.
    readLauncher(pidName, record);
    if (depth == Depth::Complete)
        readControlGroup(pidName, record);
    else
        record.complete = false;
    // A process whose program the kernel showed after its status was running
    // then: its pid cannot have passed to another process in between, which
    // takes every other pid being handed out first.
    if (depth == Depth::ProgramAndLauncher && !record.programPath.isEmpty())
        return record;

    // The pid may have passed to another process, or the process ended, while
    // it was read. A process on its way out loses its program before it turns
    // into a zombie: it is ending, not hiding its program.
    const auto again = readStatus(pidName);
    if (!again || again->startTime != status.startTime || again->zombie
        || (record.programPath.isEmpty() && again->ending))
        return std::nullopt;
    return record;
}

void ProcTable::readControlGroup(const char *pidName, ProcessRecord &record) const
{
    record.cgroup = cgroupPath(readAt(m_dirFd, PidPath(pidName, "cgroup", record.thread)).value_or(QByteArray()));
    record.complete = true;
}

void ProcTable::readLauncher(const char *pidName, ProcessRecord &record) const
{
    const QByteArray environment = readAt(m_dirFd, PidPath(pidName, "environ", record.thread)).value_or(QByteArray());
    record.launchedDesktopId = launchedDesktopId(environment, record.pid);
    record.loaderVariables = !LoadedCode::loaderVariables(environment).isEmpty();
}

ProcTable::Changes ProcTable::completeRecords(const std::optional<QSet<qint64>> &pids)
{
    Changes changes;
    std::vector<qint64> incomplete;
    for (const qint64 pid : std::as_const(m_incomplete)) {
        if (!pids || pids->contains(pid))
            incomplete.push_back(pid);
    }
    for (const qint64 pid : incomplete) {
        m_incomplete.remove(pid);
        const PidName pidName(pid);
        ProcessRecord &record = m_processes[pid];
        readControlGroup(pidName, record);
        if (unchanged(pidName, record))
            changes.read.append(pid);
        else
            readAfresh(pidName, pid, changes);
    }
    return changes;
}

qint64 ProcTable::liveThread(const char *pidName, qint64 pid) const
{
    const int tasks = ::openat(m_dirFd, PidPath(pidName, "task"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0)
        return 0;
    qint64 live = 0;
    listPids(tasks, 0, 64, [&](const char *name, qint64 thread, off_t) {
        if (thread == pid)
            return true;
        // A thread that ended has no program any more.
        std::array<char, 8> target;
        const QByteArray exe = QByteArray(name) + "/exe";
        if (::readlinkat(tasks, exe.constData(), target.data(), target.size()) <= 0)
            return true;
        live = thread;
        return false;
    });
    ::close(tasks);
    return live;
}

std::optional<ProcessRecord> ProcTable::read(qint64 pid) const
{
    const QByteArray pidName = QByteArray::number(pid);
    struct stat info
    {};
    if (m_dirFd < 0 || ::fstatat(m_dirFd, pidName.constData(), &info, 0) != 0 || info.st_uid != m_user)
        return std::nullopt;
    auto status = readStatus(pidName.constData());
    return status && !status->zombie && !status->kernelThread ? examine(pidName.constData(), pid, std::move(*status))
                                                              : std::nullopt;
}

bool ProcTable::unchanged(const char *pidName, ProcessRecord &known) const
{
    return stillRuns(readStatus(pidName), known);
}

bool ProcTable::stillRuns(const std::optional<Status> &status, ProcessRecord &known)
{
    if (!status || status->zombie || status->startTime != known.startTime || status->command != known.command)
        return false;
    known.parent = status->parent;
    return true;
}

bool ProcTable::runsSameProgram(const char *pidName, const ProcessRecord &known) const
{
    // Compared where it was read: most checks find the same program.
    LinkTarget target;
    return programPath(m_dirFd, pidName, known.thread, target) == QByteArrayView(known.programPath);
}

// A process can turn into another program at any moment, but most that do
// so do it soon after they start: a launcher or a wrapper script runs the
// program it starts in its place. The others are checked in turn, which keeps
// the light rescans cheap.
ProcTable::Changes ProcTable::checkPrograms(Check check)
{
    const qint64 turn = m_programChecks++;
    // This check counts as the first since a process read before it.
    const auto checksSince = [turn](qint64 readAt) { return turn - readAt + 1; };
    m_readAfresh.removeIf([&](QHash<qint64, qint64>::iterator read) { return checksSince(*read) > checkTurns; });
    const auto inTurn = [&](qint64 pid) { return pid % checkTurns == turn % checkTurns; };

    std::vector<qint64> due;
    if (check == Check::every) {
        due.reserve(size_t(m_processes.size() + m_otherUsers.size()));
        for (auto known = m_processes.cbegin(); known != m_processes.cend(); ++known)
            due.push_back(known.key());
        due.insert(due.end(), m_otherUsers.cbegin(), m_otherUsers.cend());
    } else {
        // Only the processes whose turn it is are looked up: the table is not
        // walked, as most of it would be left cold by the next check.
        if (m_turnsStale)
            sortIntoTurns();
        due = m_turns[size_t(turn % checkTurns)];
        for (auto read = m_readAfresh.cbegin(); read != m_readAfresh.cend(); ++read) {
            const qint64 since = checksSince(*read);
            if (since > 0 && (since & (since - 1)) == 0 && !inTurn(read.key()))
                due.push_back(read.key());
        }
    }

    std::vector<qint64> changed;
    for (const qint64 pid : due) {
        if (const auto known = m_processes.constFind(pid); known != m_processes.cend()) {
            if (!runsSameProgram(PidName(pid), *known))
                changed.push_back(pid);
            continue;
        }
        // A process first seen under another user may have become this user's.
        struct stat info
        {};
        if (m_otherUsers.contains(pid) && ::fstatat(m_dirFd, PidName(pid), &info, 0) == 0 && info.st_uid == m_user)
            changed.push_back(pid);
    }
    Changes changes;
    for (const qint64 pid : changed)
        readAfresh(PidName(pid), pid, changes);
    return changes;
}

void ProcTable::sortIntoTurns()
{
    for (std::vector<qint64> &turn : m_turns)
        turn.clear();
    const auto add = [this](qint64 pid) { m_turns[size_t(pid % checkTurns)].push_back(pid); };
    for (auto known = m_processes.cbegin(); known != m_processes.cend(); ++known)
        add(known.key());
    for (const qint64 pid : std::as_const(m_otherUsers))
        add(pid);
    m_turnsStale = false;
}

ProcTable::Folder ProcTable::folderOf(const struct stat &info)
{
    return {quint64(info.st_ino), qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

// What /proc shows at a pid, read without touching the table.
struct ProcTable::Finding
{
    enum class Kind {
        // Nothing runs there any more.
        ended,
        // The zombie the table knows, still in its folder.
        knownZombie,
        zombie,
        otherUser,
        kernelThread,
        process,
    };
    Kind kind = Kind::ended;
    Folder folder;
    std::optional<ProcessRecord> record;
};

ProcTable::Finding ProcTable::inspect(const char *pidName, qint64 pid, Depth depth) const
{
    struct stat info
    {};
    if (::fstatat(m_dirFd, pidName, &info, 0) != 0)
        return {};
    const Folder folder = folderOf(info);
    // Still the zombie it was: nothing of it is read again.
    if (const auto zombie = m_zombies.constFind(pid); zombie != m_zombies.cend() && *zombie == folder)
        return {Finding::Kind::knownZombie, folder, {}};
    auto status = readStatus(pidName);
    if (status && status->kernelThread)
        return {Finding::Kind::kernelThread, folder, {}};
    if (info.st_uid != m_user)
        return {Finding::Kind::otherUser, folder, {}};
    if (status && status->zombie)
        return {Finding::Kind::zombie, folder, {}};
    auto record = status ? examine(pidName, pid, std::move(*status), depth) : std::nullopt;
    return record ? Finding{Finding::Kind::process, folder, std::move(record)} : Finding{};
}

void ProcTable::note(qint64 pid, Finding finding, Changes &changes)
{
    if (finding.kind == Finding::Kind::knownZombie)
        return;
    m_turnsStale = true;
    m_zombies.remove(pid);
    m_otherUsers.remove(pid);
    m_kernelThreads.remove(pid);
    if (finding.kind == Finding::Kind::zombie)
        m_zombies.insert(pid, finding.folder);
    else if (finding.kind == Finding::Kind::otherUser)
        m_otherUsers.insert(pid);
    else if (finding.kind == Finding::Kind::kernelThread)
        m_kernelThreads.insert(pid);
    if (m_listedOnce && (finding.kind == Finding::Kind::otherUser || finding.record))
        m_readAfresh.insert(pid, m_programChecks);
    else
        m_readAfresh.remove(pid);
    unpin(pid);
    if (finding.record && !finding.record->complete)
        m_incomplete.insert(pid);
    else
        m_incomplete.remove(pid);
    if (finding.record) {
        m_processes.emplace(pid, std::move(*finding.record));
        changes.read.append(pid);
    } else if (m_processes.remove(pid)) {
        changes.ended.append(pid);
    }
}

void ProcTable::unpin(qint64 pid)
{
    m_pinned.erase(pid);
}

void ProcTable::readAfresh(const char *pidName, qint64 pid, Changes &changes, Depth depth)
{
    note(pid, inspect(pidName, pid, depth), changes);
}

// The last field of loadavg, read from the file kept open.
std::optional<qint64> ProcTable::lastPidHandedOut() const
{
    std::array<char, 256> buffer;
    const std::optional<ssize_t> read = readFromStart(m_loadavgFd, buffer);
    if (!read || *read <= 0)
        return std::nullopt;
    const QByteArray text = QByteArray(buffer.data(), *read).trimmed();
    qint64 pid = 0;
    if (!parseNumber(text.cbegin() + text.lastIndexOf(' ') + 1, text.cend(), pid))
        return std::nullopt;
    return pid;
}

// Every quick look confirms the apps it lists, every two seconds while the
// computer is limited: each is pinned by a pidfd, so that one poll of them
// all tells which ended (a pidfd shows it once the whole process has ended,
// even when another process got the pid since). A process that runs another
// program is noticed by the program checks, as any other.
ProcTable::Changes ProcTable::confirm(const QList<qint64> &pids)
{
    constexpr size_t pinnedAtMost = 64;
    Changes changes;
    // Those that do not run as known any more.
    std::vector<qint64> stale;
    std::vector<pollfd> polled;
    std::vector<qint64> polledPids;
    for (const qint64 pid : pids) {
        const auto known = m_processes.find(pid);
        if (known == m_processes.end())
            continue;
        if (const auto pinned = m_pinned.find(pid); pinned != m_pinned.end()) {
            polled.push_back({pinned->second.descriptor(), POLLIN, 0});
            polledPids.push_back(pid);
            continue;
        }
        // A pidfd opened now may pin a later process with the pid: the
        // status read after it tells that it pins the known one.
        if (m_kernelProc && m_pinned.size() < pinnedAtMost) {
            if (Pidfd pidfd = Pidfd::open(pid); pidfd.isValid())
                m_pinned.emplace(pid, std::move(pidfd));
        }
        if (!unchanged(PidName(pid), *known))
            stale.push_back(pid);
    }
    int ready = 0;
    do {
        ready = polled.empty() ? 0 : ::poll(polled.data(), nfds_t(polled.size()), 0);
    } while (ready < 0 && errno == EINTR);
    for (size_t index = 0; ready > 0 && index < polled.size(); ++index) {
        if (polled[index].revents != 0)
            stale.push_back(polledPids[index]);
    }
    for (const qint64 pid : stale)
        readAfresh(PidName(pid), pid, changes);
    return changes;
}

// Lists the pids from first to last. Each was handed out since the last look,
// so a known one now belongs to another process.
void ProcTable::readNew(qint64 first, qint64 last, Changes &changes, Depth depth)
{
    if (first > last)
        return;
    std::vector<std::pair<qint64, Finding>> found;
    listPids(m_dirFd, off_t(first) + *m_pidOffset, last - first + 1, [&](const char *name, qint64 pid, off_t) {
        if (pid > last)
            return false;
        const auto known = m_processes.find(pid);
        if (known == m_processes.end() || !unchanged(name, *known))
            found.emplace_back(pid, Finding{});
        return true;
    });
    const auto inspectOne = [this, depth](std::pair<qint64, Finding> &one) {
        one.second = inspect(PidName(one.first), one.first, depth);
    };
    // Thousands of processes may have started since a look long ago, and the
    // kernel shows each on its own: so many are read side by side, on threads
    // that end with the look.
    constexpr size_t manyProcesses = 256;
    if (found.size() < manyProcesses) {
        std::for_each(found.begin(), found.end(), inspectOne);
    } else {
        QThreadPool threads;
        QtConcurrent::blockingMap(&threads, found, inspectOne);
    }
    for (auto &[pid, finding] : found)
        note(pid, std::move(finding), changes);
}

ProcTable::Changes ProcTable::update(Pass pass, Depth depth)
{
    Changes changes;
    if (m_dirFd < 0)
        return changes;
    const std::optional<qint64> lastPid = m_ordered ? lastPidHandedOut() : std::nullopt;
    // Only a whole listing notices processes that ended: once the processes
    // read since the last one outnumber those it found, a quick look lists the
    // whole folder, so ended ones never make up most of the table.
    if (pass == Pass::NewOnly && lastPid && m_lastPid && m_pidOffset && m_readSinceListing <= m_listed) {
        if (*lastPid >= *m_lastPid) {
            readNew(*m_lastPid + 1, *lastPid, changes, depth);
        } else {
            // The pids wrapped around.
            readNew(*m_lastPid + 1, std::numeric_limits<qint32>::max(), changes, depth);
            readNew(1, *lastPid, changes, depth);
        }
        m_lastPid = lastPid;
        m_readSinceListing += changes.read.size();
        return changes;
    }

    QSet<qint64> present;
    present.reserve(m_processes.size() + m_otherUsers.size() + m_kernelThreads.size() + m_zombies.size());
    listPids(m_dirFd, 0, listingBufferSize, [&](const char *name, qint64 pid, off_t at) {
        present.insert(pid);
        if (m_ordered && m_pidOffset.value_or(at - pid) != at - pid)
            m_ordered = false;
        m_pidOffset = at - pid;
        const auto known = m_processes.find(pid);
        if (known != m_processes.end()) {
            if (pass == Pass::NewOnly || unchanged(name, *known))
                return true;
        } else if (pass == Pass::NewOnly
                   && (m_otherUsers.contains(pid) || m_kernelThreads.contains(pid) || m_zombies.contains(pid))) {
            return true;
        }
        readAfresh(name, pid, changes, depth);
        return true;
    });
    m_processes.removeIf([&](QHash<qint64, ProcessRecord>::iterator entry) {
        if (present.contains(entry.key()))
            return false;
        changes.ended.append(entry.key());
        return true;
    });
    for (const qint64 pid : std::as_const(changes.ended)) {
        unpin(pid);
        m_incomplete.remove(pid);
    }
    m_otherUsers.removeIf([&](qint64 pid) { return !present.contains(pid); });
    m_turnsStale = true;
    m_kernelThreads.removeIf([&](qint64 pid) { return !present.contains(pid); });
    m_readAfresh.removeIf([&](QHash<qint64, qint64>::iterator read) { return !present.contains(read.key()); });
    m_zombies.removeIf([&](QHash<qint64, Folder>::iterator zombie) { return !present.contains(zombie.key()); });
    m_lastPid = lastPid;
    m_listed = m_processes.size();
    m_readSinceListing = 0;
    m_listedOnce = true;
    return changes;
}

} // namespace Platform
