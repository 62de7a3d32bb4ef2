/*
 * Works out whether the child's applications must close now and acts on it. evaluate() is the hub:
 * it expires temporary state, asks for the lock, closes running applications, announces a change
 * and arms a one-shot timer that calls it again when the schedule says so. Closing passes from
 * enforceRunningApps() through enforceAll() and enforce() to m_appCloser. The lock is judged from
 * the state in m_stateModel and the calendar of m_clock.
 */
#include "childcontroller.h"

#include "childshellhooks.h"
#include "mirukreminders.h"
#include "systemobservers.h"

#include "Platform/notifier.h"
#include "Platform/systemevents.h"
#include "base/calendar.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "rules/apprestrictionpolicy.h"
#include "rules/enforcementschedule.h"
#include "texts/mactext.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
constexpr double boundaryTolerance = 0.5;
}

void ChildController::evaluate()
{
    const Date now = currentTime();
    setNow(now);

    // Expiry runs on a copy that is compared first: store() writes the file even for an equal
    // state, so without the comparison every evaluation would write it.
    ChildState expired = m_stateModel->state();
    expired.expireTemporary(now, m_clock.calendar());
    if (expired != m_stateModel->state())
        m_stateModel->store(std::move(expired));

    const bool limited = m_stateModel->state().isLocked(now, m_clock.calendar());
    if (!m_enforcing) {
        m_boundaryTimer.reset();
        m_shell.refreshStatusItem();
        return;
    }
    // Cleared before the pass; enforce() sets it again when a close fails, also from the queued
    // second pass.
    m_enforcementFailed = false;
    if (limited)
        enforceRunningApps();

    // Empty until the first enforcing evaluation, which records the lock without a notice or
    // heartbeat. Empty to true is silent; true to false later posts the notice and sends the
    // heartbeat.
    if (m_lastLockedFlag != limited) {
        const bool changed = m_lastLockedFlag.has_value();
        m_lastLockedFlag = limited;
        if (changed) {
            if (!m_suppressGenericLockNotice)
                postLockNotice(limited);
            launch(sendHeartbeat());
        }
        m_shell.refreshStatusItem();
        m_systemEvents.setWatchingLaunchesEagerly(limited);
    }

    rescheduleBoundary();
    m_notifier.withdrawPending({QStringLiteral("warn-5"), QStringLiteral("warn-1")});
    m_miruk.evaluate(m_stateModel->state(), m_phase == Phase::active, m_observers->presence().active(),
                     [self = QPointer(this)] {
                         if (self)
                             self->evaluate();
                     });
}

void ChildController::postLockNotice(bool limited)
{
    if (limited) {
        notify(MacText::t(QStringLiteral("child.break_time")), MacText::t(QStringLiteral("notice.apps_close")),
               QStringLiteral("lock-true"));
    } else {
        notify(MacText::t(QStringLiteral("child.can_use")), MacText::t(QStringLiteral("child.limits_lifted")),
               QStringLiteral("lock-false"));
    }
}

void ChildController::rescheduleBoundary()
{
    // Dropped first, so that no old timer stays armed when the schedule gives no further check.
    m_boundaryTimer.reset();
    const std::optional<double> delay
        = EnforcementSchedule::nextCheckDelay(m_stateModel->state(), currentTime(), m_clock.calendar());
    if (!delay)
        return;
    m_boundaryTimer = m_scheduler.singleShot(*delay, boundaryTolerance, [this] { evaluate(); });
    // The cast drops the fraction: a delay of 90.7 is logged as 90.
    Diag::log(QStringLiteral("BOUNDARY_SCHEDULED"), QStringLiteral("kiểm lại sau %1 giây").arg(qint64(*delay)));
}

void ChildController::enforceRunningApps()
{
    // The quick list is handled at once, the full one from the event loop. Calls made before that
    // second pass runs share it.
    enforceAll(m_workspace.runningApplicationsQuickly());
    if (m_thoroughPassQueued)
        return;
    m_thoroughPassQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The lock may have lifted while this waited, so it is judged again. Clearing the flag
            // first lets a later call queue another pass.
            m_thoroughPassQueued = false;
            if (m_enforcing && m_stateModel->state().isLocked(currentTime(), m_clock.calendar()))
                enforceAll(m_workspace.runningApplications());
        },
        Qt::QueuedConnection);
}

void ChildController::enforceAll(const QList<Platform::RunningApp> &apps)
{
    for (const Platform::RunningApp &app : apps)
        enforce(app);
}

bool ChildController::mustClose(const Platform::RunningApp &app) const
{
    if (!m_enforcing || m_phase != Phase::active)
        return false;
    // The application never closes itself.
    if (app.pid == QCoreApplication::applicationPid())
        return false;
    // Judged afresh instead of read from m_lastLockedFlag, which is only as recent as the last
    // evaluation.
    const bool locked = m_stateModel->state().isLocked(currentTime(), m_clock.calendar());
    return AppRestrictionPolicy::shouldClose(app.bundleIdentifier, app.regular, m_stateModel->state(), locked);
}

void ChildController::enforce(const Platform::RunningApp &app)
{
    if (!m_appCloser.close(app))
        m_enforcementFailed = true;
}

void ChildController::appClosing(const Platform::RunningApp &app, const QString &name)
{
    // The notice is keyed by bundle identifier, or by name when there is none: "Chess" without one
    // gives "closed-Chess".
    setLastClosedApp(name);
    notify(MacText::t(QStringLiteral("child.in_break")),
           MacText::t(QStringLiteral("child.app_closed"), {{QStringLiteral("a"), name}}),
           QStringLiteral("closed-") + app.bundleIdentifier.value_or(name));
}

ChildState::Reason ChildController::reasonNow() const
{
    return m_stateModel->state().reason(m_now, m_clock.calendar());
}
