#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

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
    // Path of its control group below the cgroup root, such as
    // "/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox-12.scope".
    QString cgroup;
    // The desktop file its launcher named for this very process.
    std::optional<QString> launchedDesktopId;
    // Changes whenever the record is read afresh, so work derived from it can
    // be kept until then.
    quint64 serial = 0;

    // The last component of the cgroup path: the systemd unit.
    QString unit() const;
};

// This user's processes, read from /proc with plain system calls on a
// directory descriptor. What never changes during a process's life (its
// program, control group and launch environment) is read once per process,
// keyed by pid and start time; a process that runs another program (exec) is
// read again.
class ProcTable
{
public:
    explicit ProcTable(const QString &procRoot);
    ~ProcTable();
    ProcTable(const ProcTable &) = delete;
    ProcTable &operator=(const ProcTable &) = delete;

    enum class Pass {
        // Reads every process's status, so a reused pid or an exec is noticed.
        Full,
        // Reads only processes that appeared since the last pass.
        NewOnly,
    };
    // Brings the table up to date and returns it, by pid.
    const QHash<qint64, ProcessRecord> &update(Pass pass);
    // Reads one process afresh, without touching the table.
    std::optional<ProcessRecord> read(qint64 pid) const;
    bool isOpen() const { return m_dirFd >= 0; }

private:
    struct Status;
    std::optional<Status> readStatus(const char *pidName) const;
    std::optional<ProcessRecord> examine(const char *pidName, qint64 pid, Status status) const;

    int m_dirFd = -1;
    QHash<qint64, ProcessRecord> m_processes;
    // Processes of other users, which are never examined.
    QSet<qint64> m_foreign;
    mutable quint64 m_serial = 0;
};

} // namespace Platform
