#pragma once

#include "Platform/workspace.h"

#include <QList>
#include <QSet>

#include <memory>

namespace Platform {

// A scripted list of running apps. A quit request ends the app at once unless
// the test made it stubborn; a forced quit always ends it.
class FakeWorkspace final : public Workspace
{
public:
    QList<RunningApp> runningApplications() const override;
    QList<RunningApp> runningApplicationsQuickly() const override;
    QList<RunningApp> knownRunningApplications() const override { return runningApplicationsQuickly(); }
    std::unique_ptr<AppProcess> requestQuit(const RunningApp &app) override;
    bool canCloseApps() const override { return m_canClose; }

    void launch(const RunningApp &app);
    void setIgnoresQuit(qint64 pid, bool ignores);
    // The app runs on, but a quit request cannot reach it.
    void setUnreachable(qint64 pid, bool unreachable);
    // A quick look misses the app (a process that became it by running
    // another program) until a full look has seen it.
    void setMissedByQuickLook(qint64 pid);
    void setCanCloseApps(bool canClose) { m_canClose = canClose; }
    bool isRunning(qint64 pid) const;

    QList<qint64> quitRequests() const { return m_quitRequests; }
    QList<qint64> forcedQuits() const { return m_forcedQuits; }

private:
    friend class FakeAppProcess;
    struct Entry
    {
        RunningApp app;
        bool ignoresQuit = false;
        bool unreachable = false;
    };
    void end(const RunningApp &app);

    QList<Entry> m_running;
    // Apps no full look has seen yet.
    mutable QSet<qint64> m_missedByQuickLook;
    QList<qint64> m_quitRequests;
    QList<qint64> m_forcedQuits;
    bool m_canClose = true;
};

} // namespace Platform
