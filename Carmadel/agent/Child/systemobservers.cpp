/*
 * Turns system events into calls to the owner's hooks and keeps the four presence conditions up to
 * date. An event that changes a condition goes through note(), which records it and asks the owner
 * whether the computer is active; only then does a wake or an unlock lead to further work. The
 * recorded presence survives stop() and a new install.
 */
#include "systemobservers.h"

#include "Platform/systemevents.h"

SystemObservers::SystemObservers(Platform::SystemEvents &events, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_events(events)
    , m_hooks(std::move(hooks))
{
}

void SystemObservers::install(bool watchLaunchesEagerly)
{
    // Without this a second install would connect every handler twice, and each event would be
    // handled twice.
    stop();
    using Platform::SystemEvents;
    const auto observe = [this](auto signal, auto handler) {
        m_connections.append(connect(&m_events, signal, this, std::move(handler)));
    };
    observe(&SystemEvents::appLaunched, m_hooks.appSeen);
    observe(&SystemEvents::appActivated, m_hooks.appSeen);
    observe(&SystemEvents::screensDidWake, [this] {
        if (note(&ScreenPresence::screensAwake, true))
            m_hooks.wokeUp(false);
    });
    observe(&SystemEvents::screensDidSleep, [this] { note(&ScreenPresence::screensAwake, false); });
    observe(&SystemEvents::sessionDidBecomeActive, [this] {
        if (note(&ScreenPresence::sessionActive, true))
            m_hooks.wokeUp(false);
    });
    observe(&SystemEvents::sessionDidResignActive, [this] { note(&ScreenPresence::sessionActive, false); });
    observe(&SystemEvents::didWake, [this] {
        if (note(&ScreenPresence::systemAwake, true))
            m_hooks.wokeUp(true);
    });
    // A condition that ends is only recorded: the owner hears of it through presenceChanged, and
    // its answer is not needed.
    observe(&SystemEvents::willSleep, [this] { note(&ScreenPresence::systemAwake, false); });
    observe(&SystemEvents::screenLocked, [this] { note(&ScreenPresence::unlocked, false); });
    observe(&SystemEvents::screenUnlocked, [this] {
        if (note(&ScreenPresence::unlocked, true))
            m_hooks.lookAgain();
    });
    // A clock change touches no presence condition, so it skips note() and is passed on whether or
    // not the computer is active.
    observe(&SystemEvents::clockChanged, m_hooks.lookAgain);

    // Started after the handlers are connected, so that an event sent right at the start finds
    // them.
    m_events.start();
    m_events.setWatchingLaunchesEagerly(watchLaunchesEagerly);
}

void SystemObservers::stop()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_events.setWatchingLaunchesEagerly(false);
    m_events.stop();
}

// The condition is written before the hook runs, so the hook reads the new presence. It is called
// even when the value stays the same.
bool SystemObservers::note(bool ScreenPresence::*condition, bool holds)
{
    // Followed in every phase, so that the usage clock starts right when the
    // computer becomes active.
    m_presence.*condition = holds;
    return m_hooks.presenceChanged();
}
