#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class RealtimeLink;
class RealtimeSocket;

class Clock;
class Scheduler;

// Keeps one WebSocket link to the family service open while its owner wants
// it and hands every JSON message the server pushes to the owner.
//
// The link works on its own thread "carmadel.realtime": every operation below
// only queues its work there and returns at once, and every callback is called
// there, one at a time, in the order of the events. Owners move to their own
// thread themselves. Destroying the client stops the link and waits for the
// thread to end, so neither the URL provider nor a callback may wait for the
// owner's thread.
class RealtimeClient
{
public:
    enum class Status { disconnected, connecting, connected };

    // Called on the link's thread once per connection attempt: the URL of the
    // link, or nothing while the owner has no credentials. Give it a snapshot
    // of what it needs; it must never wait for another thread.
    using URLProvider = std::function<std::optional<QUrl>()>;

    struct Callbacks
    {
        // Every parsed message but "PONG".
        std::function<void(const QJsonObject &message)> onMessage;
        // Each change of the status.
        std::function<void(Status status)> onStatus;
        // The server refused the upgrade with HTTP 401 or 403.
        std::function<void()> onAuthRejected;
        // Diagnostic lines: an event word and a message. Never a URL or a
        // credential.
        std::function<void(const QString &event, const QString &message)> onLog;
        // The network became usable again.
        std::function<void()> onNetworkBack;
    };

    // What the link works with. Its timers and clock readings go through the
    // scheduler and the clock (monotonic elapsed()), which must be usable from
    // the link's thread.
    struct Environment
    {
        Scheduler *scheduler = nullptr;
        Clock *clock = nullptr;
        // A uniform draw from 0 to 2^53 inclusive; the system's secure
        // generator when empty.
        std::function<quint64()> draw;
        // Makes the sockets; QWebSocket when empty.
        std::function<std::unique_ptr<RealtimeSocket>()> makeSocket;
    };

    RealtimeClient(URLProvider urlProvider, Callbacks callbacks, Environment environment);
    ~RealtimeClient();
    RealtimeClient(const RealtimeClient &) = delete;
    RealtimeClient &operator=(const RealtimeClient &) = delete;

    // Wants the link and connects.
    void start();
    // Drops the link and everything pending; the client stays inert until
    // started again.
    void stop();
    // Connects at once if the link is wanted and not connected.
    void reconnectNow();
    // Connects anew at once if the link is wanted, even when connected.
    void forceReconnect();
    // Sends the object as one text frame on the current socket, if any.
    void send(const QJsonObject &message);
    // The owner forwards every report of its network monitor here, the
    // current state included, once the client has started.
    void networkPathChanged(bool usable);

private:
    QThread *m_thread;
    RealtimeLink *m_link;
};
