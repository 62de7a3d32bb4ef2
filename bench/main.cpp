// The process scan against the floor of reading each /proc/<pid>/stat once,
// the first lock after many processes started against the same floor, the
// command latency (a lock frame at the fake service → SIGTERM in a
// limited app) for each way the app is identified, against the same floor
// and with extra processes that the benchmark starts and ends, and the time
// to acknowledge a lock with zombies named like a limited app.
#include "benchagent.h"
#include "benchservice.h"
#include "extraprocesses.h"
#include "limitedapp.h"
#include "ratioreporter.h"

#include <QApplication>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

ExtraProcesses &extraProcesses()
{
    static ExtraProcesses processes;
    return processes;
}

void startExtra(benchmark::State &state)
{
    if (!extraProcesses().ensure(int(state.range(0))))
        state.SkipWithError("the extra processes did not start");
}

// Reads each /proc/<pid>/stat once: what any scan must at least do.
void floor(benchmark::State &state)
{
    startExtra(state);
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::array<char, 1024> buffer;
    for (auto _ : state) {
        ::lseek(proc, 0, SEEK_SET);
        DIR *dir = ::fdopendir(::dup(proc));
        int read = 0;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            char path[sizeof entry->d_name + 8];
            std::snprintf(path, sizeof path, "%s/stat", entry->d_name);
            const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            read += ::read(fd, buffer.data(), buffer.size()) > 0;
            ::close(fd);
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(read);
    }
    ::close(proc);
}

const Platform::ProcWorkspace::Language english = [] { return DesktopLang(DesktopLang::en); };

// A pass over a process table the workspace has seen: the full scan the
// agent makes on every check, or the light rescan of the limited agent.
template <QList<Platform::RunningApp> (Platform::ProcWorkspace::*list)() const>
void pass(benchmark::State &state)
{
    startExtra(state);
    const Platform::ProcWorkspace workspace(english);
    benchmark::DoNotOptimize(workspace.runningApplications());
    for (auto _ : state)
        benchmark::DoNotOptimize((workspace.*list)());
}

// The light rescan as the limited agent makes it, every 2 s: what it reads
// was evicted from the caches since by whatever ran in between (here a sweep
// over more memory than the caches hold).
void coldRescan(benchmark::State &state)
{
    startExtra(state);
    const Platform::ProcWorkspace workspace(english);
    benchmark::DoNotOptimize(workspace.runningApplications());
    std::vector<char> sweep(size_t(64) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t at = 0; at < sweep.size(); at += 64)
            sweep[at] = char(sweep[at] + 1);
        benchmark::ClobberMemory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(workspace.runningApplicationsQuickly());
    }
}

// The first scan, which reads every process in full.
void firstScan(benchmark::State &state)
{
    startExtra(state);
    for (auto _ : state) {
        const Platform::ProcWorkspace workspace(english);
        benchmark::DoNotOptimize(workspace.runningApplications());
    }
}

// The first lock after the computer has been free while many processes
// started: the free agent looked at the processes once, at its start, and
// the lock's first look reads every process started since.
void coldLock(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        extraProcesses().ensure(0);
        const Platform::ProcWorkspace workspace(english);
        benchmark::DoNotOptimize(workspace.runningApplications());
        startExtra(state);
        state.ResumeTiming();
        benchmark::DoNotOptimize(workspace.knownRunningApplications());
    }
}

// For each iteration a fresh agent, paired and free, is locked by the parent;
// `timeLock` sends the lock and returns the seconds it measured, or nothing
// when what it waits for did not happen (`failure`).
template <typename TimeLock>
void lockOnce(benchmark::State &state, const LimitedApp &limited, const char *failure, TimeLock timeLock)
{
    if (!limited.isValid()) {
        state.SkipWithError("no desktop entry");
        return;
    }
    FakeFamilyService service;
    scriptChildService(service);
    for (auto _ : state) {
        BenchAgent agent(service.baseUrl(), Platform::DesktopFolders({limited.dataDir()}, {limited.userDataDir()}));
        if (!agent.start()) {
            state.SkipWithError("the agent did not connect");
            return;
        }
        const std::optional<double> seconds = timeLock(service);
        if (!seconds) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

// From the lock frame leaving the fake service to the polite quit request
// (SIGTERM) arriving in a limited app, which notes the moment; the app is
// identified the way given.
void latency(benchmark::State &state, LimitedApp::Identified identified)
{
    startExtra(state);
    const LimitedApp limited(identified);
    if (!limited.canStart()) {
        state.SkipWithError("no user service manager to start the app's unit");
        return;
    }
    lockOnce(state, limited, "the limited app was not closed",
             [&](FakeFamilyService &service) -> std::optional<double> {
                 QProcess app;
                 limited.start(app);
                 if (!app.waitForReadyRead(30'000))
                     return std::nullopt;
                 QSignalSpy finished(&app, &QProcess::finished);

                 const auto begin = std::chrono::steady_clock::now();
                 pushLock(service);
                 // The agent runs in this event loop: wait without blocking it.
                 if (!finished.wait(30'000))
                     return std::nullopt;
                 const QList<QByteArray> lines = app.readAllStandardOutput().trimmed().split('\n');
                 const std::chrono::steady_clock::time_point arrived{
                     std::chrono::nanoseconds(lines.constLast().toLongLong())};
                 return std::chrono::duration<double>(arrived - begin).count();
             });
}

// From the lock frame leaving the fake service to its acknowledgement
// arriving there, with zombies named like a limited app.
void acknowledge(benchmark::State &state)
{
    if (!extraProcesses().ensure(int(state.range(0)), QString::fromLatin1(LimitedApp::programName))) {
        state.SkipWithError("the zombies were not left");
        return;
    }
    const LimitedApp limited;
    lockOnce(state, limited, "the lock was not acknowledged", [](FakeFamilyService &service) -> std::optional<double> {
        const QString ackPath = QStringLiteral("api/v1/commands/ack");
        const int acknowledged = service.count("POST", ackPath);
        QSignalSpy received(&service, &FakeFamilyService::requestReceived);
        const auto begin = std::chrono::steady_clock::now();
        pushLock(service);
        while (service.count("POST", ackPath) == acknowledged) {
            if (!received.wait(30'000))
                return std::nullopt;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    });
}

// The ways an app is identified, by the names the figures take.
const std::vector<std::pair<std::string, LimitedApp::Identified>> &identifications()
{
    static const std::vector<std::pair<std::string, LimitedApp::Identified>> ways{
        {"program", LimitedApp::Identified::program},     {"systemEntry", LimitedApp::Identified::systemEntry},
        {"userEntry", LimitedApp::Identified::userEntry}, {"unit", LimitedApp::Identified::unit},
        {"launcher", LimitedApp::Identified::launcher},
    };
    return ways;
}

void registerAll()
{
    benchmark::RegisterBenchmark("floor", floor)->Arg(0)->Unit(benchmark::kMillisecond);
    for (const int extra : {200, 2000, 5000}) {
        benchmark::RegisterBenchmark("floor", floor)->Arg(extra)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("scan", pass<&Platform::ProcWorkspace::runningApplications>)
            ->Arg(extra)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("rescan", pass<&Platform::ProcWorkspace::runningApplicationsQuickly>)
            ->Arg(extra)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("coldRescan", coldRescan)->Arg(extra)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("firstScan", firstScan)->Arg(extra)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("coldLock", coldLock)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond);
    for (const auto &[name, identified] : identifications()) {
        for (const int extra : {0, 2000}) {
            benchmark::RegisterBenchmark(("latency/" + name).c_str(), latency, identified)
                ->Arg(extra)
                ->UseManualTime()
                ->Iterations(10)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const int zombies : {0, 300}) {
        benchmark::RegisterBenchmark("acknowledge", acknowledge)
            ->Arg(zombies)
            ->UseManualTime()
            ->Iterations(10)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerAll();
    std::vector<RatioReporter::Ratio> ratios{
        {"scan/200", "floor/200", 1.5},     {"scan/2000", "floor/2000", 1.5},    {"scan/5000", "floor/5000", 1.5},
        {"rescan/2000", "floor/2000", 0.2}, {"firstScan/2000", "floor/2000", 0}, {"coldLock/2000", "floor/2000", 2},
    };
    // The lock latency of each way against the warm /proc floor, with and
    // without the extra processes, and with them against without.
    for (const auto &[name, identified] : identifications()) {
        const std::string latency = "latency/" + name;
        ratios.push_back({latency + "/0", "floor/0", 2});
        ratios.push_back({latency + "/2000", "floor/2000", 2});
        ratios.push_back({latency + "/2000", latency + "/0", 1.3});
    }
    ratios.push_back({"acknowledge/300", "acknowledge/0", 1.3});
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
