// The idle agent against a bare Qt Widgets app over the same window: CPU
// time, wake-ups per minute (the times its threads went to sleep and were
// woken again) and preemptions per minute (the times the scheduler took the
// CPU from a running thread: they follow the computer's load, not the
// agent), threads and resident memory; free, limited, and limited among zombies named like a
// limited app. Then the real executable, paired and started in the
// background as the agent unit starts it, free, limited and after its window
// was opened and closed, against the connected floor (the least a Qt agent
// of the service holds), and what a light rescan of the limited agent costs.
// The family service the agents talk to runs here, so that their processes
// hold nothing but the agent.
//   bench_idle [SECONDS]
// Runs on a desktop of its own (an X display with a window manager, a tray
// host and a Secret Service): the window is closed as the user closes it.
#include "benchservice.h"
#include "extraprocesses.h"
#include "limitedapp.h"
#include "realagent.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <array>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// One thread's account: its time on a CPU and its context switches, those
// it made by waiting (each ends in a wake-up) and those forced on it.
struct ThreadUse
{
    double cpuSeconds = 0;
    qint64 wakeups = 0;
    qint64 preemptions = 0;
};

struct Sample
{
    // By thread id: a thread that ends takes its account with it, so the
    // window is judged by the threads alive at its end.
    QHash<QString, ThreadUse> threads;
    double residentMiB = 0;
    QStringList threadNames;

    ThreadUse since(const Sample &before) const
    {
        ThreadUse used;
        for (auto it = threads.constBegin(); it != threads.constEnd(); ++it) {
            const ThreadUse earlier = before.threads.value(it.key());
            used.cpuSeconds += it->cpuSeconds - earlier.cpuSeconds;
            used.wakeups += it->wakeups - earlier.wakeups;
            used.preemptions += it->preemptions - earlier.preemptions;
        }
        return used;
    }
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
        const QByteArray status = read(task + u'/' + thread + QStringLiteral("/status"));
        result.threads.insert(thread,
                              {double(schedstat.split(' ').constFirst().toLongLong()) / 1e9,
                               statusValue(status, "voluntary_ctxt_switches"),
                               statusValue(status, "nonvoluntary_ctxt_switches")});
        result.threadNames.append(
            QString::fromLocal8Bit(read(task + u'/' + thread + QStringLiteral("/comm")).trimmed()));
    }
    result.residentMiB = double(statusValue(read(QStringLiteral("/proc/%1/status").arg(pid)), "VmRSS")) / 1024.0;
    return result;
}

struct Figures
{
    QString name;
    double cpuPercent = 0;
    double wakeupsPerMinute = 0;
    double preemptionsPerMinute = 0;
    int threads = 0;
    double residentMiB = 0;
    QStringList threadNames;
};

// Keeps the service answering while the measured process runs.
void runFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Where BENCH_MEMORY_MAPS names a folder, the resident memory of each measured
// process by mapping is copied there (its smaps, named after the figure), to
// tell what a difference is made of.
void keepMemoryMap(const QString &name, qint64 pid)
{
    const QString folder = qEnvironmentVariable("BENCH_MEMORY_MAPS");
    if (folder.isEmpty())
        return;
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QFile maps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile copy(
        QDir(folder).filePath(QString(name).replace(separators, QStringLiteral("-")) + QStringLiteral(".smaps")));
    if (maps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
        copy.write(maps.readAll());
}

// Samples a running process over the window, once its start-up work settled.
Figures measureRunning(const QString &name, qint64 pid, int seconds)
{
    runFor(3);
    const Sample before = sample(pid);
    runFor(seconds);
    const Sample after = sample(pid);
    keepMemoryMap(name, pid);
    const ThreadUse used = after.since(before);
    return Figures{name,
                   100.0 * used.cpuSeconds / seconds,
                   60.0 * double(used.wakeups) / seconds,
                   60.0 * double(used.preemptions) / seconds,
                   int(after.threads.size()),
                   after.residentMiB,
                   after.threadNames};
}

std::nullopt_t failed(const QString &name)
{
    std::fprintf(stderr, "%s did not start\n", qPrintable(name));
    return std::nullopt;
}

// Starts the program, waits until it says "ready", lets `prepare` bring it
// into the state to measure, and samples it over the window.
std::optional<Figures> measure(
    const QString &name, const QString &program, const QStringList &arguments, int seconds,
    const std::function<bool()> &prepare = [] { return true; })
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy output(&process, &QProcess::readyReadStandardOutput);
    process.start(program, arguments);
    if (!output.wait(60'000) || !prepare())
        return failed(name);
    const Figures figures = measureRunning(name, process.processId(), seconds);
    process.terminate();
    process.waitForFinished(10'000);
    return figures;
}

// The parent locks the computer; true once the lock is acknowledged, which
// the agent does once the lock is in force.
bool lockAndWait(FakeFamilyService &service)
{
    QSignalSpy received(&service, &FakeFamilyService::requestReceived);
    const int acknowledged = service.count("POST", QStringLiteral("api/v1/commands/ack"));
    pushLock(service);
    while (service.count("POST", QStringLiteral("api/v1/commands/ack")) == acknowledged) {
        if (!received.wait(30'000))
            return false;
    }
    return true;
}

// The real executable free, limited, and after its window was opened and
// closed, twice (what a window builds is released or reused, not kept again).
std::optional<std::array<Figures, 4>> measureRealAgent(FakeFamilyService &service, int seconds)
{
    RealAgent agent(QStringLiteral(BENCH_CARMADEL), service);
    QProcess *process = agent.start();
    if (!process)
        return failed(QStringLiteral("carmadel"));
    const Figures free = measureRunning(QStringLiteral("carmadel, free"), process->processId(), seconds);
    if (!lockAndWait(service))
        return failed(QStringLiteral("carmadel, limited"));
    const Figures limited = measureRunning(QStringLiteral("carmadel, limited"), process->processId(), seconds);
    std::array<Figures, 2> windows;
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("carmadel, window %1").arg(i + 1);
        if (!agent.openAndCloseWindow())
            return failed(name);
        windows[i] = measureRunning(name, process->processId(), 10);
    }
    return std::array{free, limited, windows[0], windows[1]};
}

void printRatio(const char *figure, double value, double reference, double goal)
{
    const double ratio = reference > 0 ? value / reference : 0;
    const bool met = ratio <= goal;
    std::printf("%-28s %9.2fx  (%.4f against %.4f)  goal %.1fx %s\n", figure, ratio, value, reference, goal,
                met ? "met" : "MISSED");
}

// The CPU time the limited process spent beyond the free one, in
// microseconds a light rescan (one every 2 s).
double perRescanMicroseconds(const Figures &limited, const Figures &free)
{
    constexpr double rescanSeconds = 2;
    return (limited.cpuPercent - free.cpuPercent) / 100.0 * rescanSeconds * 1e6;
}

// CPU time in milliseconds a minute.
double msPerMinute(const Figures &figures)
{
    return figures.cpuPercent / 100.0 * 60'000;
}

void printExtraThreads(const char *figure, const Figures &figures, const Figures &floor, int goal)
{
    const int extra = figures.threads - floor.threads;
    std::printf("%-28s %+9d   (%d against %d)  goal %+d %s\n", figure, extra, figures.threads, floor.threads, goal,
                extra <= goal ? "met" : "MISSED");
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
    const auto floor = measure(QStringLiteral("connected floor"), QStringLiteral(BENCH_FLOOR), agent, seconds);
    const auto free = measure(QStringLiteral("agent, free"), QStringLiteral(BENCH_AGENT), agent, seconds);
    const auto locked = [&] { return lockAndWait(service); };
    const auto limited = measure(QStringLiteral("agent, limited"), QStringLiteral(BENCH_AGENT), agent, seconds, locked);
    ExtraProcesses zombies;
    const LimitedApp limitedApp;
    const bool zombiesLeft = limitedApp.isValid() && zombies.ensure(300, QString::fromLatin1(LimitedApp::programName));
    const auto amongZombies = zombiesLeft
        ? measure(QStringLiteral("limited, zombies"), QStringLiteral(BENCH_AGENT),
                  {service.baseUrl().toString(), limitedApp.dataDir()}, seconds, locked)
        : failed(QStringLiteral("300 zombies"));
    zombies.ensure(0); // the real executable is measured on a desktop without them
    const auto real = measureRealAgent(service, seconds);
    if (!bare || !floor || !free || !limited || !amongZombies || !real)
        return 1;
    const auto &[realFree, realLimited, firstWindow, secondWindow] = *real;
    std::printf("\n%-20s %10s %14s %14s %8s %12s\n", "process", "CPU %", "wake-ups/min", "preempted/min", "threads",
                "RSS MiB");
    for (const Figures &figures :
         {*bare, *floor, *free, *limited, *amongZombies, realFree, realLimited, firstWindow, secondWindow})
        std::printf("%-20s %10.4f %14.1f %14.1f %8d %12.1f\n", qPrintable(figures.name), figures.cpuPercent,
                    figures.wakeupsPerMinute, figures.preemptionsPerMinute, figures.threads, figures.residentMiB);
    std::printf("\nthreads of the connected floor: %s\n", qPrintable(floor->threadNames.join(u' ')));
    std::printf("threads of carmadel:            %s\n\n", qPrintable(realFree.threadNames.join(u' ')));
    // A process that used less than a clock tick is counted at one.
    const double tick = 100.0 / double(::sysconf(_SC_CLK_TCK)) / seconds;
    printRatio("CPU free / bare", std::max(free->cpuPercent, tick), std::max(bare->cpuPercent, tick), 2.0);
    printRatio("CPU limited / bare", std::max(limited->cpuPercent, tick), std::max(bare->cpuPercent, tick), 1.3);
    printRatio("CPU 300 zombies / bare", std::max(amongZombies->cpuPercent, tick), std::max(bare->cpuPercent, tick),
               2.0);
    printRatio("RSS agent free / floor", free->residentMiB, floor->residentMiB, 1.2);
    printRatio("RSS carmadel free / floor", realFree.residentMiB, floor->residentMiB, 1.2);
    printRatio("RSS carmadel limited / floor", realLimited.residentMiB, floor->residentMiB, 1.2);
    printExtraThreads("threads carmadel free", realFree, *floor, 2);
    printExtraThreads("threads carmadel limited", realLimited, *floor, 2);
    std::printf("%-28s %9.2fx  (free %.1f, limited %.1f MiB against bare %.1f)\n", "RSS carmadel free / bare",
                realFree.residentMiB / bare->residentMiB, realFree.residentMiB, realLimited.residentMiB,
                bare->residentMiB);
    std::printf("%-28s %9.1f  (then %.1f after a second; free %.1f MiB)\n", "RSS MiB after a window",
                firstWindow.residentMiB, secondWindow.residentMiB, realFree.residentMiB);
    std::printf("%-28s %9.1f  (bare app %.1f; named: heartbeat 1, link pings)\n", "wake-ups/min free",
                free->wakeupsPerMinute, bare->wakeupsPerMinute);
    std::printf("%-28s %9.1f  (named: the above and 30 light rescans)\n", "wake-ups/min limited",
                limited->wakeupsPerMinute);
    std::printf("%-28s %9.1f  (limited: %.1f)\n", "wake-ups/min carmadel free", realFree.wakeupsPerMinute,
                realLimited.wakeupsPerMinute);
    // What a light rescan costs where it runs, woken every 2 s: the limited
    // agent's thread time beyond the free one's, per rescan. It counts no
    // wait for a CPU, but on a busy machine it holds the reading of every
    // process the others start (the bench runs as root: each is the agent's).
    std::printf("%-28s %9.0f  (limited %.1f, free %.1f ms a minute; real executable %.0f us)\n", "us a light rescan",
                perRescanMicroseconds(*limited, *free), msPerMinute(*limited), msPerMinute(*free),
                perRescanMicroseconds(realLimited, realFree));
    return 0;
}
