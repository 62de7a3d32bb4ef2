#pragma once

#include "realtimeclient.h"

#include "base/scheduler.h"

#include <QObject>

// The state machine of the realtime link: one current socket, the greeting,
// the keep-alive, the silence rule and the reconnect back-off. Every member
// runs on the thread the link lives on, where it also calls the callbacks.
//
// Silence is measured from the moment a socket opens, so a link that opens
// but never greets is dropped like a silent one; pings are sent only once the
// server has greeted.
class RealtimeLink final : public QObject
{
    Q_OBJECT

public:
    using Status = RealtimeClient::Status;

    static constexpr double pingInterval = 25;
    static constexpr double pingLeeway = 3;
    static constexpr double maxSilence = 70;
    // Random draws range from 0 to drawRange inclusive.
    static constexpr quint64 drawRange = quint64(1) << 53;

    // Seconds before the reconnect that follows `attempt` earlier ones since
    // the link was last up: min(2 × 2^min(attempt, 8), 300).
    static double backoffBase(int attempt);
    // The spread of a reconnect delay, from 0.8 (draw 0) to 1.2 (draw
    // drawRange).
    static double randomFactor(quint64 draw);

    RealtimeLink(RealtimeClient::URLProvider urlProvider, RealtimeClient::Callbacks callbacks,
                 RealtimeClient::Environment environment, QObject *parent = nullptr);
    ~RealtimeLink() override;

    void start();
    void stop();
    void reconnectNow();
    void forceReconnect();
    void sendText(const QString &text);
    void networkPathChanged(bool usable);

    Status status() const { return m_status; }

private:
    void connectLink();
    void receive(const QByteArray &utf8);
    void markConnected();
    void tick();
    // The current socket is gone: back off and reconnect.
    void dropCurrent(int refusedStatus);
    void scheduleReconnect();
    void armTicks();
    // Closes the current socket (code 1001) without hearing from it again.
    void closeCurrent();
    void setStatus(Status status);
    void log(const QString &event, const QString &message) const;
    double now() const;

    RealtimeClient::URLProvider m_urlProvider;
    RealtimeClient::Callbacks m_callbacks;
    RealtimeClient::Environment m_environment;

    std::unique_ptr<RealtimeSocket> m_socket;
    std::unique_ptr<Timer> m_ticks;
    std::unique_ptr<Timer> m_reconnect;
    Status m_status = Status::disconnected;
    int m_attempt = 0;
    bool m_wanted = false;
    bool m_watchingNetwork = false;
    bool m_hadNetwork = true;
    double m_lastMessageAt;
};
