/*
 * Runs the realtime link and the timers around it, passing each event to a hook. Starting builds a
 * new link, tells it the present network state and sets the heartbeat and policy timers; stopping
 * drops them all. The fallback timer is separate: it exists only between linkDown() and linkUp(),
 * which the owner calls. The existence of the link is what marks the loop as running.
 */
#include "syncloop.h"

#include "Platform/networkmonitor.h"
#include "base/diag.h"
#include "base/scheduler.h"

namespace {
constexpr double heartbeatTolerance = 10;
constexpr double policyTolerance = 60;
constexpr double fallbackTolerance = 5;
}

SyncLoop::SyncLoop(Scheduler &scheduler, Clock &clock, Platform::NetworkMonitor &network, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_network(network)
    , m_hooks(std::move(hooks))
{
    // Connected once for the life of the loop, so the signal can also come while stopped, when
    // there is no link to tell.
    connect(&m_network, &Platform::NetworkMonitor::usableChanged, this, [this](bool usable) {
        if (m_realtime)
            m_realtime->networkPathChanged(usable);
    });
}

SyncLoop::~SyncLoop() = default;

void SyncLoop::start()
{
    // A link left running would keep a second connection open.
    stop();
    // The link is owned here and calls back on this thread; once dropped it
    // calls back no more.
    RealtimeClient::Callbacks callbacks;
    // The hooks are copied, not moved, because a later start() needs them again.
    callbacks.onMessage = m_hooks.onMessage;
    callbacks.onStatus = m_hooks.onStatus;
    callbacks.onAuthRejected = m_hooks.onAuthRejected;
    callbacks.onLog = [](const QString &event, const QString &message) { Diag::log(event, message); };
    callbacks.onNetworkBack = m_hooks.onNetworkBack;
    m_realtime = std::make_unique<RealtimeClient>(m_hooks.realtimeURL, std::move(callbacks),
                                                  RealtimeClient::Environment{&m_scheduler, &m_clock, {}, {}});
    m_realtime->start();
    // The signal reports changes only, so a new link has to be told the present state.
    m_realtime->networkPathChanged(m_network.isUsable());

    m_heartbeat = m_scheduler.repeating(heartbeatInterval, heartbeatTolerance, m_hooks.heartbeatDue);
    m_policy = m_scheduler.repeating(policyInterval, policyTolerance, m_hooks.policyDue);
}

void SyncLoop::stop()
{
    m_realtime.reset();
    m_heartbeat.reset();
    m_policy.reset();
    m_fallback.reset();
}

void SyncLoop::wake(bool systemWoke)
{
    if (!m_realtime)
        return;
    if (systemWoke)
        m_realtime->forceReconnect();
    else
        m_realtime->reconnectNow();
}

void SyncLoop::linkDown()
{
    // A repeated report keeps the running timer. Restarting it would put the sync off: with
    // reports every 20 s, a 30 s timer would never fall due.
    if (!m_fallback)
        m_fallback = m_scheduler.repeating(fallbackInterval, fallbackTolerance, m_hooks.fallbackDue);
}

void SyncLoop::linkUp()
{
    m_fallback.reset();
}
