/*
 * Simulates running apps as a list of entries whose flags decide how each reacts to a quit
 * request. requestQuit() hands out a process object that holds no state of its own about the app's
 * end: it looks the app up in the workspace list, so it also notices an end brought about
 * elsewhere. The workspace must therefore outlive the process objects it returns.
 */
#include "fakeworkspace.h"

namespace Platform {

class FakeAppProcess final : public AppProcess
{
public:
    FakeAppProcess(FakeWorkspace &workspace, RunningApp app)
        : m_workspace(workspace)
        , m_app(std::move(app))
    {
    }

    bool hasTerminated() const override
    {
        // Compares the whole RunningApp, not just the pid, so another app launched under the same
        // pid does not count as this one.
        for (const auto &entry : m_workspace.m_running) {
            if (entry.app == m_app)
                return false;
        }
        return true;
    }

    void forceTerminate() override
    {
        // An app that is already gone is not logged as a forced quit.
        if (hasTerminated())
            return;
        m_workspace.m_forcedQuits.append(m_app.pid);
        m_workspace.end(m_app);
    }

private:
    FakeWorkspace &m_workspace;
    RunningApp m_app;
};

QList<RunningApp> FakeWorkspace::runningApplications() const
{
    // This is the full look: it clears the missed set even though the method is const, so later
    // quick looks list those apps again.
    m_missedByQuickLook.clear();
    QList<RunningApp> apps;
    for (const Entry &entry : m_running)
        apps.append(entry.app);
    return apps;
}

QList<RunningApp> FakeWorkspace::runningApplicationsQuickly() const
{
    QList<RunningApp> apps;
    for (const Entry &entry : m_running) {
        if (!m_missedByQuickLook.contains(entry.app.pid))
            apps.append(entry.app);
    }
    return apps;
}

// Null means the request reached nobody: the app is not running or is unreachable, and nothing is
// logged. Otherwise the request is logged, even for an app that ignores it, and the returned
// object tells whether the app has ended.
std::unique_ptr<AppProcess> FakeWorkspace::requestQuit(const RunningApp &app)
{
    for (const Entry &entry : std::as_const(m_running)) {
        if (entry.app != app)
            continue;
        if (entry.unreachable)
            return nullptr;
        m_quitRequests.append(app.pid);
        auto process = std::make_unique<FakeAppProcess>(*this, app);
        // Erases the element that `entry` refers to, so `entry` must not be used after this.
        if (!entry.ignoresQuit)
            end(app);
        return process;
    }
    return nullptr;
}

void FakeWorkspace::launch(const RunningApp &app)
{
    // Appended without a check for duplicates; launching an equal app twice gives two entries,
    // which end() removes together.
    m_running.append({app, false});
}

void FakeWorkspace::setIgnoresQuit(qint64 pid, bool ignores)
{
    for (Entry &entry : m_running) {
        if (entry.app.pid == pid)
            entry.ignoresQuit = ignores;
    }
}

// Holds for the pid whether or not it is running yet, so it can be set before launch().
void FakeWorkspace::setMissedByQuickLook(qint64 pid)
{
    m_missedByQuickLook.insert(pid);
}

void FakeWorkspace::setUnreachable(qint64 pid, bool unreachable)
{
    for (Entry &entry : m_running) {
        if (entry.app.pid == pid)
            entry.unreachable = unreachable;
    }
}

bool FakeWorkspace::isRunning(qint64 pid) const
{
    for (const Entry &entry : m_running) {
        if (entry.app.pid == pid)
            return true;
    }
    return false;
}

void FakeWorkspace::end(const RunningApp &app)
{
    m_running.removeIf([&](const Entry &entry) { return entry.app == app; });
}

} // namespace Platform
