/*
 * Turns the command line into at most one job and runs it in place of the application. parse()
 * yields a variant holding the job's arguments, and run() passes it to the matching method, which
 * reports through the callbacks in m_c and ends the process with 0 for success or 1 for failure.
 * The update jobs and the demo go on after run() has returned, so this object and the event loop
 * must stay alive until they end.
 */
#include "commandlinejobs.h"

#include "Ports/mirukstage.h"
#include "Ports/updater.h"
#include "loginitems.h"

#include "Platform/launchagent.h"
#include "base/scheduler.h"
#include "mascot/mirukcue.h"
#include "mascot/miruktimeline.h"

#include <QDir>

#include <algorithm>

namespace {

// The arguments that directly follow the first occurrence of `flag`.
std::optional<QStringList> argumentsAfter(const QStringList &arguments, const QString &flag)
{
    // The search starts at 1 to skip the program name.
    const qsizetype at = arguments.indexOf(flag, 1);
    if (at < 0)
        return std::nullopt;
    // Everything after the flag is kept, later flags included: for "app --install-update-dmg a.dmg
    // 1.2" the flag is at 1 and the result is "a.dmg", "1.2".
    return arguments.mid(at + 1);
}

} // namespace

// A flag with too few arguments does not stop the parsing: the later tests still run, and if none
// matches, the launch is a normal one.
std::optional<CommandLineJobs::Job> CommandLineJobs::parse(const QStringList &arguments,
                                                           const QString &bundleIdentifier)
{
    if (arguments.indexOf(QStringLiteral("--unregister-agent"), 1) > 0)
        return UnregisterAgent{};
    if (const auto rest = argumentsAfter(arguments, QStringLiteral("--render-ui-snapshots"));
        rest && !rest->isEmpty() && bundleIdentifier == QLatin1String("com.carmadel.mac.dev"))
        return RenderSnapshots{rest->at(0)};
    if (const auto rest = argumentsAfter(arguments, QStringLiteral("--verify-update-dmg")); rest && rest->size() >= 4) {
        bool ok = false;
        const qint64 size = rest->at(3).toLongLong(&ok);
        return VerifyUpdate{rest->at(0), rest->at(1), rest->at(2), ok ? size : -1};
    }
    if (const auto rest = argumentsAfter(arguments, QStringLiteral("--install-update-dmg")); rest && rest->size() >= 2)
        return InstallUpdate{rest->at(0), rest->at(1)};
    if (const auto rest = argumentsAfter(arguments, QStringLiteral("--miruk-demo"))) {
        bool ok = false;
        // An empty list leaves ok false, so a missing number gives 5 just as "abc" does; "500"
        // becomes 120 and "-3" becomes 0.
        const int minutes = rest->isEmpty() ? 0 : rest->at(0).toInt(&ok);
        // Clamped before any arithmetic: a reminder comes at most two hours ahead.
        return MirukDemo{ok ? std::clamp(minutes, 0, 120) : 5};
    }
    return std::nullopt;
}

CommandLineJobs::CommandLineJobs(Collaborators collaborators)
    : m_c(std::move(collaborators))
{
}

CommandLineJobs::~CommandLineJobs() = default;

void CommandLineJobs::run(const Job &job)
{
    // The last branch takes whatever type is left, so a new kind of job needs its own branch
    // before it.
    std::visit(
        [this](const auto &j) {
            using T = std::decay_t<decltype(j)>;
            if constexpr (std::is_same_v<T, UnregisterAgent>)
                unregisterAgent();
            else if constexpr (std::is_same_v<T, RenderSnapshots>)
                renderSnapshots(j.folder);
            else if constexpr (std::is_same_v<T, VerifyUpdate>)
                verifyUpdate(j);
            else if constexpr (std::is_same_v<T, InstallUpdate>)
                installUpdate(j);
            else
                playMirukDemo(j.minutes);
        },
        job);
}

void CommandLineJobs::unregisterAgent()
{
    m_c.loginItems.unregisterChildAgent();
    m_c.loginItems.agent().unregisterLoginItem();
    m_c.endProcess(0);
}

void CommandLineJobs::renderSnapshots(const QString &folder)
{
    // Creates missing parent folders too. The callback may be empty, in which case the process
    // still ends with 0.
    QDir().mkpath(folder);
    if (m_c.renderSnapshots)
        m_c.renderSnapshots(folder);
    m_c.endProcess(0);
}

void CommandLineJobs::verifyUpdate(VerifyUpdate job)
{
    // The lambda captures nothing because its object is gone once this statement ends, while the
    // coroutine may still be waiting. The request is therefore a parameter by value, kept in the
    // coroutine's frame, and c refers to the member m_c.
    [](Collaborators &c, VerifyUpdate request) -> QCoro::Task<> {
        const Updater::Failure failure
            = co_await c.updater.verifyPackage(request.package, request.version, request.sha256, request.size);
        if (failure) {
            c.printOut(QStringLiteral("UPDATE_VERIFY_FAIL: ") + *failure);
            c.endProcess(1);
        } else {
            c.printOut(QStringLiteral("UPDATE_VERIFY_OK"));
            c.endProcess(0);
        }
    }(m_c, std::move(job));
}

void CommandLineJobs::installUpdate(InstallUpdate job)
{
    [](Collaborators &c, InstallUpdate request) -> QCoro::Task<> {
        // Read before the installation starts, so that the line names the version being replaced.
        const QString running = c.updater.currentVersion();
        // Built before the co_await: gcc 12 destroys a temporary of the awaited
        // expression twice.
        const std::function<void()> starting = [&c, running, version = request.version] {
            c.printOut(QStringLiteral("UPDATE_TEST_START ") + running + QStringLiteral(" -> ") + version);
        };
        const Updater::Failure failure
            = co_await c.updater.installLocalPackage(request.package, request.version, starting);
        // On success the updater has started the new version and ends this process.
        if (failure) {
            c.printOut(QStringLiteral("UPDATE_TEST_FAIL: ") + *failure);
            c.endProcess(1);
        }
    }(m_c, std::move(job));
}

void CommandLineJobs::playMirukDemo(int minutes)
{
    // Widened before the multiplication, which gives the cue its seconds: 5 minutes become 300.
    const MirukCue cue = MirukCue::macLocalized(minutes, qint64(minutes) * 60);
    if (!m_c.miruk.play(cue)) {
        m_c.printError(QStringLiteral("Không hiện được Miruk\n"));
        m_c.endProcess(1);
        return;
    }
    // Built with the stage's reduced-motion setting so that the length fits what is played. Half a
    // second is added: a total of 6000 ms ends the process after 6.5 seconds. The timer is held in
    // a member because it must outlive this method.
    const MirukTimeline timeline(cue.sequence, m_c.miruk.reducedMotion());
    // The end does not move with what happens on the screen meanwhile.
    m_demoEnd
        = m_c.scheduler.singleShot(double(timeline.totalMs) / 1000.0 + 0.5, 0, [end = m_c.endProcess] { end(0); });
}
