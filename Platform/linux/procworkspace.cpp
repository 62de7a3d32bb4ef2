#include "procworkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int openPidfd(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

bool sendSignal(int pidfd, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// A process that was asked to quit, held by its pidfd.
class PidfdProcess final : public AppProcess
{
public:
    explicit PidfdProcess(int pidfd) : m_pidfd(pidfd) {}
    ~PidfdProcess() override { ::close(m_pidfd); }

    bool hasTerminated() const override
    {
        pollfd entry{m_pidfd, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

    void forceTerminate() override
    {
        if (!hasTerminated())
            sendSignal(m_pidfd, SIGKILL);
    }

private:
    int m_pidfd;
};

} // namespace

struct ProcWorkspace::Process
{
    qint64 pid = 0;
    qint64 parent = 0;
    quint64 startTime = 0;
    QString executable;
    std::optional<QString> desktopId;
    bool fromAppUnit = false;
};

ProcWorkspace::ProcWorkspace(QStringList dataDirs, QString procRoot)
    : m_dataDirs(std::move(dataDirs)), m_procRoot(std::move(procRoot)), m_entries(m_dataDirs)
{
}

void ProcWorkspace::reloadDesktopEntries()
{
    m_entries = DesktopEntries(m_dataDirs);
}

bool ProcWorkspace::canCloseApps() const
{
    const int self = openPidfd(::getpid());
    if (self < 0)
        return false;
    ::close(self);
    return QFileInfo(m_procRoot + QStringLiteral("/self/stat")).isReadable();
}

std::optional<ProcWorkspace::Process> ProcWorkspace::readProcess(qint64 pid) const
{
    const QString dir = m_procRoot + QLatin1Char('/') + QString::number(pid);
    struct stat info{};
    if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != ::getuid())
        return std::nullopt;

    // stat: "pid (comm) state ppid …"; comm may hold blanks and parentheses.
    const QByteArray stat = readAll(dir + QStringLiteral("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    Process process;
    process.pid = pid;
    process.parent = fields[1].toLongLong();
    process.startTime = fields[19].toULongLong();
    const QString exe = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
    process.executable = !exe.isEmpty() ? QFileInfo(exe).fileName()
                                        : QString::fromUtf8(stat.mid(stat.indexOf('(') + 1,
                                                                     close - stat.indexOf('(') - 1));

    // The systemd unit of the process: the last component of its cgroup path.
    for (const QByteArray &line : readAll(dir + QStringLiteral("/cgroup")).split('\n')) {
        const QString unit = QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
        if (const auto id = DesktopEntries::desktopIdOfUnit(unit)) {
            process.desktopId = id;
            process.fromAppUnit = true;
            break;
        }
    }
    if (!process.desktopId) {
        for (const QByteArray &variable : readAll(dir + QStringLiteral("/environ")).split('\0')) {
            for (const char *name : {"GIO_LAUNCHED_DESKTOP_FILE=", "BAMF_DESKTOP_FILE_HINT="}) {
                if (variable.startsWith(name)) {
                    QString file = QFileInfo(QString::fromUtf8(variable.mid(qsizetype(strlen(name))))).fileName();
                    if (file.endsWith(QLatin1String(".desktop"))) {
                        file.chop(8);
                        process.desktopId = file;
                    }
                }
            }
            if (process.desktopId)
                break;
        }
    }
    return process;
}

QList<RunningApp> ProcWorkspace::runningApplications() const
{
    const qint64 self = QCoreApplication::applicationPid();
    QHash<qint64, Process> processes;
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        if (auto process = readProcess(pid))
            processes.insert(pid, std::move(*process));
    }

    // Each process with a desktop id, from its unit, environment or program.
    struct Identified
    {
        QString desktopId;
        QString identifier;
        std::optional<DesktopApp> entry;
    };
    QHash<qint64, Identified> identified;
    for (const Process &process : std::as_const(processes)) {
        auto entry = process.desktopId ? m_entries.byDesktopId(*process.desktopId)
                                       : m_entries.byExecutable(process.executable);
        const QString desktopId = process.desktopId.value_or(entry ? entry->desktopId : QString());
        if (!desktopId.isEmpty())
            identified.insert(process.pid, {desktopId, DesktopEntries::identifierFor(desktopId), std::move(entry)});
    }

    QList<RunningApp> apps;
    for (auto it = identified.constBegin(); it != identified.constEnd(); ++it) {
        const Process &process = *processes.constFind(it.key());
        const Identified &app = it.value();
        // Helpers of an app (its child processes) are closed with it.
        const auto parent = identified.constFind(process.parent);
        if (parent != identified.constEnd() && parent->identifier == app.identifier)
            continue;
        RunningApp running;
        running.pid = process.pid;
        running.bundleIdentifier = app.identifier;
        running.localizedName = app.entry ? app.entry->name : process.executable;
        running.startTime = process.startTime;
        running.regular = (process.fromAppUnit || (app.entry && !app.entry->hidden))
            && !DesktopEntries::isDesktopComponent(app.desktopId)
            && !DesktopEntries::isDesktopComponent(process.executable);
        apps.append(running);
    }
    std::sort(apps.begin(), apps.end(), [](const RunningApp &a, const RunningApp &b) { return a.pid < b.pid; });
    return apps;
}

std::unique_ptr<AppProcess> ProcWorkspace::requestQuit(const RunningApp &app)
{
    if (app.pid <= 0 || app.pid == QCoreApplication::applicationPid())
        return nullptr;
    const int pidfd = openPidfd(app.pid);
    if (pidfd < 0)
        return nullptr;
    auto process = std::make_unique<PidfdProcess>(pidfd);
    // The pidfd now pins the process; make sure it is the one that was listed.
    const auto current = readProcess(app.pid);
    if (!current || current->startTime != app.startTime || process->hasTerminated())
        return nullptr;
    sendSignal(pidfd, SIGTERM);
    return process;
}

} // namespace Platform
