/*
 * Compares the child's state with the current time and acts on the result. evaluate() and
 * evaluateQuietly() share pass(), which expires temporary entries, closes applications while the
 * limit holds, reports a change of the limit and arms a timer for the next moment worth checking.
 * That timer calls evaluate() again, so the passes sustain themselves for as long as a next check
 * is due. Closing goes through m_closer, which calls back into mustClose() and closing().
 */
#include "enforcement.h"

#include "Ports/mirukreminders.h"
#include "childstatemodel.h"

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
// From a pass that closed what it knew to the look at every process.
constexpr double thoroughPassDelay = 0.2;
}

Enforcement::Enforcement(Collaborators collaborators, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_c(collaborators)
    , m_hooks(std::move(hooks))
    , m_closer(collaborators.workspace, collaborators.scheduler,
               {
                   .mustClose = [this](const Platform::RunningApp &app) { return mustClose(app); },
                   .closing = [this](const Platform::RunningApp &app, const QString &name) { closing(app, name); },
               })
{
}

Enforcement::~Enforcement() = default;

void Enforcement::evaluate()
{
    pass(true);
}

void Enforcement::evaluateQuietly()
{
    // Only the lock notification is left out; the hooks, signals and closing of applications work
    // as in evaluate().
    pass(false);
}

void Enforcement::pass(bool lockNotice)
{
    const Date now = m_c.clock.now();
    m_hooks.evaluated(now);

    // Expired on a copy and stored only if something changed, so an ordinary pass neither writes
    // the file nor announces a state.
    ChildState expired = m_c.state.state();
    expired.expireTemporary(now, m_c.clock.calendar());
    if (expired != m_c.state.state())
        m_c.state.store(std::move(expired));

    const bool limited = m_c.state.state().isLocked(now, m_c.clock.calendar());
    if (!m_hooks.enforcing()) {
        // While paused no boundary is awaited, so another call must start the next pass.
        // m_lastLimited is kept, so a limit that changed during the pause is reported by the first
        // enforcing pass.
        m_boundaryTimer.reset();
        Q_EMIT statusChanged();
        return;
    }
    m_failed = false;
    if (limited)
        enforceRunningApps();

    if (m_lastLimited != limited) {
        // The first pass after construction or reset() has nothing to compare with: it sets the
        // launch watching and signals the status, but posts no notice and skips limitedChanged.
        const bool changed = m_lastLimited.has_value();
        m_lastLimited = limited;
        if (changed) {
            if (lockNotice)
                postLockNotice(limited);
            m_hooks.limitedChanged();
        }
        Q_EMIT statusChanged();
        m_c.systemEvents.setWatchingLaunchesEagerly(limited);
    }

    rescheduleBoundary();
    m_c.notifier.withdrawPending({QStringLiteral("warn-5"), QStringLiteral("warn-1")});
    m_c.miruk.evaluate(m_c.state.state(), m_hooks.active(), m_hooks.screenAvailable(), [self = QPointer(this)] {
        if (self)
            self->evaluate();
    });
}

void Enforcement::stop()
{
    m_boundaryTimer.reset();
}

void Enforcement::reset()
{
    stop();
    m_lastLimited.reset();
}

void Enforcement::postLockNotice(bool limited)
{
    if (limited) {
        m_c.notifier.post(QStringLiteral("lock-true"), MacText::t(QStringLiteral("child.break_time")),
                          MacText::t(QStringLiteral("notice.apps_close")));
    } else {
        m_c.notifier.post(QStringLiteral("lock-false"), MacText::t(QStringLiteral("child.can_use")),
                          MacText::t(QStringLiteral("child.limits_lifted")));
    }
}

void Enforcement::rescheduleBoundary()
{
    m_boundaryTimer.reset();
    // Computed after expiry was stored, so the delay reflects the current state. Without a next
    // check no timer is left armed.
    const std::optional<double> delay
        = EnforcementSchedule::nextCheckDelay(m_c.state.state(), m_c.clock.now(), m_c.clock.calendar());
    if (!delay)
        return;
    m_boundaryTimer = m_c.scheduler.singleShot(*delay, boundaryTolerance, [this] { evaluate(); });
    Diag::log(QStringLiteral("BOUNDARY_SCHEDULED"), QStringLiteral("kiểm lại sau %1 giây").arg(qint64(*delay)));
}

void Enforcement::enforceRunningApps()
{
    enforceAll(m_c.workspace.knownRunningApplications());
    // One full look serves all passes within its 0.2 seconds; a burst of evaluations does not
    // queue several.
    if (m_thoroughPass)
        return;
    m_thoroughPass = m_c.scheduler.singleShot(thoroughPassDelay, thoroughPassDelay, [this] {
        m_thoroughPass.reset();
        // Checked again because the limit may have been lifted or enforcement paused since the
        // timer was armed.
        if (m_hooks.enforcing() && limitedNow())
            enforceAll(m_c.workspace.runningApplications());
    });
}

void Enforcement::enforceAll(const QList<Platform::RunningApp> &apps)
{
    for (const Platform::RunningApp &app : apps)
        enforce(app);
}

void Enforcement::enforce(const Platform::RunningApp &app)
{
    if (!m_closer.close(app))
        m_failed = true;
}

bool Enforcement::limitedNow() const
{
    return m_c.state.state().isLocked(m_c.clock.now(), m_c.clock.calendar());
}

bool Enforcement::mustClose(const Platform::RunningApp &app) const
{
    if (!m_hooks.enforcing() || !m_hooks.active())
        return false;
    // The application never closes itself.
    if (app.pid == QCoreApplication::applicationPid())
        return false;
    return AppRestrictionPolicy::shouldClose(app.bundleIdentifier, app.regular, m_c.state.state(), limitedNow());
}

void Enforcement::closing(const Platform::RunningApp &app, const QString &name)
{
    // The signal is for a new name only, while the notification below is posted at every call.
    if (m_lastClosedApp != name) {
        m_lastClosedApp = name;
        Q_EMIT lastClosedAppChanged();
    }
    // The identifier is per application, falling back to the name when there is no bundle
    // identifier.
    m_c.notifier.post(QStringLiteral("closed-") + app.bundleIdentifier.value_or(name),
                      MacText::t(QStringLiteral("child.in_break")),
                      MacText::t(QStringLiteral("child.app_closed"), {{QStringLiteral("a"), name}}));
}
