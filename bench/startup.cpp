// Start-up against a bare Qt Widgets app, paired run by run: from the exec
// of the process to its event loop serving events, to its first window's
// first frame handed to the window system, and to that window painted with
// what was queued until then served. The real executable starts as on a new computer (no settings, no
// data, no keychain items, offscreen), which opens its window; the
// references are a bare app without a window (bench_bareqt) and one that
// shows a window of the same size with a line of text (bench_bareqt
// --window). A probe that Qt loads into each process (startupprobe) notes
// the moments; nothing else is added to the processes.
//   bench_startup [RUNS]   (15 by default)
#include "support/carmadelprocesses.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What Qt needs to load the probe into a process it starts.
QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(BENCH_PROBE_PATH));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("startupprobe"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

struct Start
{
    std::optional<double> loop;
    std::optional<double> flushed;
    std::optional<double> painted;
};

// Milliseconds from `started` to the probe's lines `probe WHAT NS`, read from
// the process's output until the moments wanted came; one that never came
// stays empty.
Start measure(QProcess &process, qint64 started, bool window)
{
    Start start;
    std::map<QByteArray, std::optional<double> *> wanted{{"loop", &start.loop}};
    if (window) {
        wanted.emplace("flushed", &start.flushed);
        wanted.emplace("painted", &start.painted);
    }
    const bool answered = QTest::qWaitFor(
        [&] {
            while (process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.size() != 3 || words.at(0) != "probe")
                    continue;
                if (const auto moment = wanted.find(words.at(1)); moment != wanted.end())
                    *moment->second = double(words.at(2).toLongLong() - started) / 1e6;
            }
            const bool all = std::all_of(wanted.begin(), wanted.end(),
                                         [](const auto &moment) { return moment.second->has_value(); });
            return all || process.state() == QProcess::NotRunning;
        },
        CarmadelProcesses::waitMs);
    process.kill();
    process.waitForFinished();
    return answered ? start : Start{};
}

Start bare(bool window)
{
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert(probeEnvironment());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    process.start(QStringLiteral(BENCH_BAREQT), window ? QStringList{QStringLiteral("--window")} : QStringList{});
    return measure(process, started, window);
}

// A first start: folders of its own, empty. The runtime folder is in memory,
// as a login session's is (/run/user/UID): the single-instance lock there
// costs no write to disk.
Start carmadel()
{
    CarmadelProcesses processes(QStringLiteral(BENCH_CARMADEL));
    QTemporaryDir runtime(QStringLiteral("/dev/shm/carmadel-bench-XXXXXX"));
    QProcessEnvironment environment = probeEnvironment();
    if (runtime.isValid())
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const qint64 started = monotonicNs();
    QProcess &process = processes.start({}, environment);
    return measure(process, started, true);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRatio(const char *figure, const std::vector<double> &measured, const std::vector<double> &reference,
                double goal)
{
    const double value = median(measured);
    const double base = median(reference);
    const double ratio = value / base;
    std::printf("%-30s %7.2fx  (%.1f ms against %.1f ms, medians of %zu paired runs)", figure, ratio, value, base,
                measured.size());
    if (goal > 0)
        std::printf("  goal %.1fx %s", goal, ratio <= goal ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    std::vector<double> bareLoop, bareFlushed, bareWindow, agentLoop, agentFlushed, agentWindow;
    // Warm: the first start of each reads its libraries from disk.
    bare(true);
    carmadel();
    for (int run = 0; run < runs; ++run) {
        const Start reference = bare(false);
        const Start window = bare(true);
        const Start agent = carmadel();
        if (!reference.loop || !window.flushed || !window.painted || !agent.loop || !agent.flushed || !agent.painted) {
            std::fprintf(stderr, "run %d: a process did not report its start\n", run + 1);
            return 1;
        }
        bareLoop.push_back(*reference.loop);
        bareFlushed.push_back(*window.flushed);
        bareWindow.push_back(*window.painted);
        agentLoop.push_back(*agent.loop);
        agentFlushed.push_back(*agent.flushed);
        agentWindow.push_back(*agent.painted);
    }
    printRatio("start: exec to event loop", agentLoop, bareLoop, 1.5);
    printRatio("start: exec to first frame", agentFlushed, bareFlushed, 1.5);
    printRatio("start: exec to painted window", agentWindow, bareWindow, 1.5);
    return 0;
}
