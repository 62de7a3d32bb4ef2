// The idle agent against a bare Qt Widgets app over the same window: CPU
// time, wake-ups (context switches of all its threads) per minute, threads
// and resident memory; free, limited, and limited among zombies named like a
// limited app. The family service the agent talks to runs here, so that the
// agent's process holds nothing but the agent.
//   bench_idle [SECONDS]
#include "benchservice.h"
#include "extraprocesses.h"
#include "limitedapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

struct Sample
{
    double cpuSeconds = 0;
    qint64 switches = 0;
    int threads = 0;
    double residentMiB = 0;
};

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 statusValue(const QByteArray &status, const QByteArray &key)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').constFirst().toLongLong();
    }
    return 0;
}

Sample sample(qint64 pid)
{
    Sample result;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &thread : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The scheduler's own account of the time on a CPU, in nanoseconds:
        // stat's clock ticks are too coarse for a process that barely runs.
        const QByteArray schedstat = read(task + u'/' + thread + QStringLiteral("/schedstat"));
        result.cpuSeconds += double(schedstat.split(' ').constFirst().toLongLong()) / 1e9;
        const QByteArray status = read(task + u'/' + thread + QStringLiteral("/status"));
        result.switches += statusValue(status, "voluntary_ctxt_switches")
            + statusValue(status, "nonvoluntary_ctxt_switches");
        ++result.threads;
    }
    result.residentMiB = statusValue(read(QStringLiteral("/proc/%1/status").arg(pid)), "VmRSS") / 1024.0;
    return result;
}

struct Figures
{
    QString name;
    double cpuPercent = 0;
    double wakeupsPerMinute = 0;
    int threads = 0;
    double residentMiB = 0;
};

// Keeps the service answering while the measured process runs.
void runFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts the program, waits until it says "ready", lets `prepare` bring it
// into the state to measure, and samples it over the window.
std::optional<Figures> measure(const QString &name, const QString &program, const QStringList &arguments,
                               int seconds, const std::function<bool()> &prepare = [] { return true; })
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy output(&process, &QProcess::readyReadStandardOutput);
    process.start(program, arguments);
    if (!output.wait(60'000) || !prepare()) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(name));
        return std::nullopt;
    }
    runFor(3); // start-up work settles
    const Sample before = sample(process.processId());
    runFor(seconds);
    const Sample after = sample(process.processId());
    process.terminate();
    process.waitForFinished(10'000);
    return Figures{name, 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds,
                   60.0 * double(after.switches - before.switches) / seconds, after.threads, after.residentMiB};
}

void printRatio(const char *figure, double value, double reference, double goal)
{
    const double ratio = reference > 0 ? value / reference : 0;
    const bool met = ratio <= goal;
    std::printf("%-28s %9.2fx  (%.4f against %.4f)  goal %.1fx %s\n", figure, ratio, value, reference, goal,
                met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 60;
    std::printf("idle window: %d s each\n", seconds);
    FakeFamilyService service;
    scriptChildService(service);
    const QStringList agent{service.baseUrl().toString()};
    const auto bare = measure(QStringLiteral("bare Qt app"), QStringLiteral(BENCH_BAREQT), {}, seconds);
    const auto free = measure(QStringLiteral("agent, free"), QStringLiteral(BENCH_AGENT), agent, seconds);
    // Locked by the parent; the lock is acknowledged once it is in force.
    const auto locked = [&] {
        QSignalSpy received(&service, &FakeFamilyService::requestReceived);
        const int acknowledged = service.count("POST", QStringLiteral("api/v1/commands/ack"));
        pushLock(service);
        while (service.count("POST", QStringLiteral("api/v1/commands/ack")) == acknowledged) {
            if (!received.wait(30'000))
                return false;
        }
        return true;
    };
    const auto limited = measure(QStringLiteral("agent, limited"), QStringLiteral(BENCH_AGENT), agent, seconds, locked);
    ExtraProcesses zombies;
    const LimitedApp limitedApp;
    const bool zombiesLeft = limitedApp.isValid() && zombies.ensure(300, QString::fromLatin1(LimitedApp::programName));
    const auto amongZombies = zombiesLeft
        ? measure(QStringLiteral("limited, zombies"), QStringLiteral(BENCH_AGENT),
                  {service.baseUrl().toString(), limitedApp.dataDir()}, seconds, locked)
        : std::nullopt;
    if (!bare || !free || !limited || !amongZombies)
        return 1;
    std::printf("\n%-16s %10s %14s %8s %12s\n", "process", "CPU %", "wake-ups/min", "threads", "RSS MiB");
    for (const Figures &figures : {*bare, *free, *limited, *amongZombies})
        std::printf("%-16s %10.4f %14.1f %8d %12.1f\n", qPrintable(figures.name), figures.cpuPercent,
                    figures.wakeupsPerMinute, figures.threads, figures.residentMiB);
    std::printf("\n");
    // A process that used less than a clock tick is counted at one.
    const double tick = 100.0 / double(::sysconf(_SC_CLK_TCK)) / seconds;
    printRatio("CPU free / bare", std::max(free->cpuPercent, tick), std::max(bare->cpuPercent, tick), 2.0);
    printRatio("CPU limited / bare", std::max(limited->cpuPercent, tick), std::max(bare->cpuPercent, tick), 2.0);
    printRatio("CPU 300 zombies / bare", std::max(amongZombies->cpuPercent, tick), std::max(bare->cpuPercent, tick),
               2.0);
    printRatio("RSS free / bare", free->residentMiB, bare->residentMiB, 1.3);
    std::printf("%-28s %9.1f  (bare app %.1f; named: heartbeat 1, link pings)\n", "wake-ups/min free",
                free->wakeupsPerMinute, bare->wakeupsPerMinute);
    std::printf("%-28s %9.1f  (named: the above and 30 light rescans)\n", "wake-ups/min limited",
                limited->wakeupsPerMinute);
    return 0;
}
