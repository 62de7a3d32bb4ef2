#pragma once

#include "Platform/linux/pidfdgroup.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace Platform {

// One process of this user as /proc shows it.
struct ProcessRecord
{
    qint64 pid = 0;
    qint64 parent = 0;
    // Clock ticks after boot: tells this process apart from a later one that
    // reuses its pid.
    quint64 startTime = 0;
    // The kernel's short name of the program, which exec replaces.
    QByteArray command;
    // File name of the program, without its folder.
    QString executable;
    // Where the kernel shows the program (its exe link; ending in " (deleted)"
    // once the file was replaced), empty when it cannot be read: exec changes
    // it even where the short name stays the same.
    QByteArray programPath;
    // Path of its control group below the cgroup root, such as
    // "/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox-12.scope".
    QString cgroup;
    // The desktop file its launcher named for this very process.
    std::optional<QString> launchedDesktopId;
    // Whether it was started with variables that make the loader load code
    // of their choice (LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH).
    bool loaderVariables = false;
    // Whether its control group was read: a first look in a hurry reads only
    // what tells its program and the desktop file its launcher named.
    bool complete = true;
    // A live thread it was read through, once its first thread has ended:
    // the kernel then refuses the process's own exe and fd; 0 otherwise.
    qint64 thread = 0;

    // The last component of the cgroup path: the systemd unit.
    QString unit() const;
    // The folder of /proc (at `procRoot`) its program and files are read
    // from: its own, or its live thread's.
    QString folder(const QString &procRoot) const;
};

// This user's running processes (the kernel's own threads, which run no
// program, are no user's), read from /proc with plain system calls on
// a directory descriptor. What never changes during a process's life (its
// program, control group and launch environment) is read once per process,
// keyed by pid and start time; a process that runs another program (exec) is
// read again. A process that ended and waits for its parent to reap it (a
// zombie) is not running: it is never in the table, and its files are read
// once, as long as /proc shows it in the same folder.
//
// The kernel hands out pids in rising order until they wrap around, and /proc
// lists them in that order: on the kernel's own /proc, a look for new
// processes lists only the pids handed out since the last look, and reads
// hundreds of them on several threads.
class ProcTable
{
public:
    explicit ProcTable(const QString &procRoot);
    ~ProcTable();
    ProcTable(const ProcTable &) = delete;
    ProcTable &operator=(const ProcTable &) = delete;

    enum class Pass {
        // Reads every process's status, so a reused pid, or an exec that
        // changes the short name, is noticed.
        Full,
        // Reads only processes that appeared since the last pass. Processes
        // that ended are noticed only when the whole listing is read.
        NewOnly,
    };
    enum class Depth {
        // Reads all a record holds.
        Complete,
        // Reads what tells a new process's program and the desktop file its
        // launcher named (its launch environment); completeRecords() reads
        // its control group later.
        ProgramAndLauncher,
    };
    // The processes a pass read afresh, and those it found ended.
    struct Changes
    {
        QList<qint64> read;
        QList<qint64> ended;
    };
    Changes update(Pass pass, Depth depth = Depth::Complete);
    // Reads the control groups of the records a pass read in part: every
    // one, or those of the processes given.
    Changes completeRecords(const std::optional<QSet<qint64>> &pids = std::nullopt);
    // Which processes a program check looks at.
    enum class Check {
        // A sixteenth of the processes in turn, so that sixteen checks
        // notice any process that runs another program, and, at the 1st,
        // 2nd, 4th, 8th and 16th check after they were read afresh, the
        // processes read lately: launchers and wrapper scripts replace
        // themselves with what they start, soon after they start.
        due,
        // Every process.
        every,
    };
    // Checks whether processes run another program (exec) than the one they
    // were read with, and whether other users' processes became this user's;
    // reads afresh those that changed. A process whose program cannot be read
    // any more has usually ended.
    Changes checkPrograms(Check check = Check::due);
    // Confirms that known processes still run: each that ended is dropped,
    // and each whose pid passed to another process is read afresh. On the
    // kernel's own /proc the processes confirmed lately stay pinned by a
    // pidfd, and one call tells which of them ended; elsewhere each status is
    // read again, and a process that runs a program of another name is read
    // afresh too.
    Changes confirm(const QList<qint64> &pids);
    // The table, by pid.
    const QHash<qint64, ProcessRecord> &processes() const { return m_processes; }
    // Reads one process afresh, without touching the table.
    std::optional<ProcessRecord> read(qint64 pid) const;
    bool isOpen() const { return m_dirFd >= 0; }

private:
    struct Status;
    // The folder /proc shows a process in. A zombie keeps its folder until
    // its parent reaps it; a process that gets the pid later gets another.
    struct Folder
    {
        quint64 inode = 0;
        qint64 createdNs = 0;
        bool operator==(const Folder &) const = default;
    };
    static Folder folderOf(const struct stat &info);
    std::optional<Status> readStatus(const char *pidName) const;
    static std::optional<Status> statusIn(int fd);
    // Whether the status is the known process's still running: its parent
    // alone may have changed, and is taken.
    static bool stillRuns(const std::optional<Status> &status, ProcessRecord &known);
    std::optional<ProcessRecord> examine(const char *pidName, qint64 pid, Status status,
                                         Depth depth = Depth::Complete) const;
    // Its control group, and its launch environment.
    void readControlGroup(const char *pidName, ProcessRecord &record) const;
    void readLauncher(const char *pidName, ProcessRecord &record) const;
    // A thread of the process that still runs, other than its first.
    qint64 liveThread(const char *pidName, qint64 pid) const;
    // The known process is unchanged: only its parent may have changed.
    bool unchanged(const char *pidName, ProcessRecord &known) const;
    bool runsSameProgram(const char *pidName, const ProcessRecord &known) const;
    struct Finding;
    // Reads what /proc shows at the pid, without touching the table (several
    // threads may inspect at once).
    Finding inspect(const char *pidName, qint64 pid, Depth depth) const;
    // Brings the table in line with what was found at the pid.
    void note(qint64 pid, Finding finding, Changes &changes);
    void readAfresh(const char *pidName, qint64 pid, Changes &changes, Depth depth = Depth::Complete);
    void unpin(qint64 pid);
    std::optional<qint64> lastPidHandedOut() const;
    void sortIntoTurns();
    void readNew(qint64 first, qint64 last, Changes &changes, Depth depth);

    int m_dirFd = -1;
    // loadavg, on the kernel's own /proc.
    int m_loadavgFd = -1;
    // Whether the folder is the kernel's own /proc, of this process's pids.
    bool m_kernelProc = false;
    // The processes confirmed lately, by pid.
    std::unordered_map<qint64, Pidfd> m_pinned;
    // This user, whose processes the table holds.
    uid_t m_user;
    // Whether the folder is the kernel's own /proc, which lists pids in order,
    // each at its pid plus a fixed offset.
    bool m_ordered = false;
    std::optional<off_t> m_pidOffset;
    QHash<qint64, ProcessRecord> m_processes;
    // Those read in part: their control groups are still to be read.
    QSet<qint64> m_incomplete;
    // Processes never examined: other users' ones, the kernel's threads,
    // and zombies by their folder.
    QSet<qint64> m_otherUsers;
    QSet<qint64> m_kernelThreads;
    QHash<qint64, Folder> m_zombies;
    // The program checks take turns: a process's is its pid modulo this.
    static constexpr qint64 checkTurns = 16;
    // The table's processes and other users' ones by their turn, sorted
    // again once either changed.
    std::array<std::vector<qint64>, checkTurns> m_turns;
    bool m_turnsStale = true;
    // The program checks made so far, and the processes read afresh since
    // the 16th check before, each with the number of checks made when it was
    // read. The first listing reads what ran before the table: none of that
    // is new.
    qint64 m_programChecks = 0;
    QHash<qint64, qint64> m_readAfresh;
    bool m_listedOnce = false;
    // The last pid handed out before the last look.
    std::optional<qint64> m_lastPid;
    // This user's processes the last whole listing found, and the processes
    // read since.
    qsizetype m_listed = 0;
    qsizetype m_readSinceListing = 0;
};

} // namespace Platform
