/*
 * Closes applications in two steps: a quit request now, and a forced end if the app is still there
 * after the grace period. The map of pending closings, keyed by process id, links the steps and
 * keeps an app from being asked again meanwhile. The mustClose hook is consulted at both ends.
 */
#include "appcloser.h"

#include "base/scheduler.h"
#include "texts/mactext.h"

AppCloser::AppCloser(Platform::Workspace &workspace, Scheduler &scheduler, Hooks hooks)
    : m_workspace(workspace)
    , m_scheduler(scheduler)
    , m_hooks(std::move(hooks))
{
}

AppCloser::~AppCloser() = default;

bool AppCloser::close(const Platform::RunningApp &app)
{
    // True also covers having nothing to do: the app may stay, or its grace period is already
    // running.
    if (!m_hooks.mustClose(app) || m_closing.contains(app.pid))
        return true;

    std::unique_ptr<Platform::AppProcess> process = m_workspace.requestQuit(app);
    // An app that could not be asked to quit and runs on was not closed; the
    // next pass tries again.
    if (!process && stillRuns(app))
        return false;
    const QString name
        = app.localizedName.value_or(app.bundleIdentifier.value_or(MacText::t(QStringLiteral("common.app"))));
    Closing closing{app, std::move(process), nullptr};
    m_hooks.closing(app, name);
    const qint64 pid = app.pid;
    // The callback carries the process id and looks the entry up again, so it holds no reference
    // into the map.
    closing.grace = m_scheduler.singleShot(quitGrace, 0, [this, pid] { finishGrace(pid); });
    m_closing.emplace(pid, std::move(closing));
    return true;
}

void AppCloser::finishGrace(qint64 pid)
{
    const auto found = m_closing.find(pid);
    if (found == m_closing.end())
        return;
    const Closing closing = std::move(found->second);
    m_closing.erase(found);
    // Limits lifted during the grace period leave the app alone.
    if (closing.process && !closing.process->hasTerminated() && m_hooks.mustClose(closing.app))
        closing.process->forceTerminate();
}

bool AppCloser::stillRuns(const Platform::RunningApp &app)
{
    if (!m_running) {
        m_running = m_workspace.runningApplications();
        // m_passEnd is the context object, so Qt drops the queued call if this closer is destroyed
        // first.
        QMetaObject::invokeMethod(
            &m_passEnd, [this] { m_running.reset(); }, Qt::QueuedConnection);
    }
    return m_running->contains(app);
}
