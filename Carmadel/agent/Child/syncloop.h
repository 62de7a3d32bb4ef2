#pragma once

#include "base/scheduler.h"
#include "server/realtimeclient.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Clock;

namespace Platform {
class NetworkMonitor;
}

// What keeps an active child computer in touch with the family service: the
// realtime link (which hears of the network coming and going), the 60-second
// heartbeat, the 15-minute policy refresh and the 30-second sync while the
// link is down. It decides nothing itself: each moment that falls due goes to
// its owner. Stopped, it holds nothing and calls nothing.
class SyncLoop : public QObject
{
    Q_OBJECT
public:
    static constexpr double heartbeatInterval = 60;
    static constexpr double policyInterval = 900;
    static constexpr double fallbackInterval = 30;

    struct Hooks
    {
        // The realtime link's URL for the identity of the moment.
        std::function<std::optional<QUrl>()> realtimeURL;
        std::function<void(const QJsonObject &message)> onMessage;
        std::function<void(RealtimeClient::Status status)> onStatus;
        std::function<void()> onAuthRejected;
        std::function<void()> onNetworkBack;
        std::function<void()> heartbeatDue;
        std::function<void()> policyDue;
        std::function<void()> fallbackDue;
    };

    SyncLoop(Scheduler &scheduler, Clock &clock, Platform::NetworkMonitor &network, Hooks hooks,
             QObject *parent = nullptr);
    ~SyncLoop() override;

    // A new realtime link and the heartbeat and policy timers, in place of
    // any running ones.
    void start();
    void stop();
    bool isRunning() const { return m_realtime != nullptr; }

    // After the computer itself slept the link may look up while dead: a
    // forced reconnect replaces it; otherwise it reconnects only when down.
    void wake(bool systemWoke);

    // The fallback sync runs while the link is down, from the first report
    // that it is, until it is up again.
    void linkDown();
    void linkUp();

private:
    Scheduler &m_scheduler;
    Clock &m_clock;
    Platform::NetworkMonitor &m_network;
    Hooks m_hooks;
    std::unique_ptr<RealtimeClient> m_realtime;
    std::unique_ptr<Timer> m_heartbeat;
    std::unique_ptr<Timer> m_policy;
    std::unique_ptr<Timer> m_fallback;
};
