/*
 * Turns system events into enforcement and usage bookkeeping. A launched or activated application
 * goes straight to enforce(), while sleep, session and lock events update m_screenPresence through
 * notePresence(). In the active phase that also books usage, and a waking event goes on to
 * wokeUp(). Removing the observers disconnects them and stops the event source.
 */
#include "childcontroller.h"

#include "syncloop.h"

#include "Platform/systemevents.h"
#include "base/diag.h"

#include <QPointer>

void ChildController::installSystemObservers()
{
    // Keeps a repeated install from connecting the handlers twice.
    removeSystemObservers();
    using Platform::SystemEvents;
    const auto observe = [this](auto signal, auto handler) {
        m_observers.append(connect(&m_systemEvents, signal, this, std::move(handler)));
    };
    const auto enforceApp = [this](const Platform::RunningApp &app) { enforce(app); };
    observe(&SystemEvents::appLaunched, enforceApp);
    observe(&SystemEvents::appActivated, enforceApp);
    observe(&SystemEvents::screensDidWake, [this] {
        if (notePresence(&ScreenPresence::screensAwake, true))
            wokeUp(false);
    });
    observe(&SystemEvents::screensDidSleep, [this] { notePresence(&ScreenPresence::screensAwake, false); });
    observe(&SystemEvents::sessionDidBecomeActive, [this] {
        if (notePresence(&ScreenPresence::sessionActive, true))
            wokeUp(false);
    });
    observe(&SystemEvents::sessionDidResignActive, [this] { notePresence(&ScreenPresence::sessionActive, false); });
    observe(&SystemEvents::didWake, [this] {
        if (notePresence(&ScreenPresence::systemAwake, true))
            wokeUp(true);
    });
    observe(&SystemEvents::willSleep, [this] { notePresence(&ScreenPresence::systemAwake, false); });
    observe(&SystemEvents::screenLocked, [this] { notePresence(&ScreenPresence::unlocked, false); });
    // Unlocking only evaluates again; unlike waking, it neither wakes the sync loop nor sends a
    // heartbeat.
    observe(&SystemEvents::screenUnlocked, [this] {
        if (notePresence(&ScreenPresence::unlocked, true))
            evaluate();
    });
    observe(&SystemEvents::clockChanged, [this] { evaluate(); });

    m_systemEvents.start();
    // Removal above switched eager watching off, and evaluate() sets it only when the lock
    // changes, so it is restored here. An empty flag compares as not locked.
    m_systemEvents.setWatchingLaunchesEagerly(m_enforcing && m_lastLockedFlag == true);
}

void ChildController::removeSystemObservers()
{
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    m_observers.clear();
    m_systemEvents.setWatchingLaunchesEagerly(false);
    m_systemEvents.stop();
}

bool ChildController::notePresence(bool ScreenPresence::*condition, bool holds)
{
    // Followed in every phase, so that the usage clock starts right when the
    // computer becomes active.
    m_screenPresence.*condition = holds;
    if (m_phase != Phase::active)
        return false;
    // Runs after the condition is set, so bookUsage() decides by the new presence.
    bookUsage();
    return true;
}

void ChildController::wokeUp(bool systemWoke)
{
    Diag::log(QStringLiteral("WAKE"), QStringLiteral("máy/màn hình hoạt động lại"));
    // Comes first, so that local enforcement does not wait for the network.
    evaluate();
    m_syncLoop->wake(systemWoke);
    launch(heartbeatThenPollPending());
}

QCoro::Task<> ChildController::heartbeatThenPollPending()
{
    // The controller may be gone by the time the heartbeat ends.
    QPointer self(this);
    co_await sendHeartbeat();
    if (self)
        co_await pollPending();
}

void ChildController::bookUsage()
{
    // One time serves both the flush and the new start, so the spans meet without gap or overlap:
    // flushed at 10:05, the next begins at 10:05.
    const Date now = currentTime();
    m_usage.flush(now);
    if (m_enforcing && m_screenPresence.active())
        m_usage.activeSince = now;
    else
        m_usage.activeSince.reset();
}
