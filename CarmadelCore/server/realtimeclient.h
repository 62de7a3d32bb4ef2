#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class RealtimeLink;
class RealtimeSocket;

class Clock;
class Scheduler;

// Keeps one WebSocket link to the family service open while its owner wants
// it and hands every JSON message the server pushes to the owner.
//
// The link lives on the thread that creates the client (the main thread in
// the application; QWebSocket is asynchronous). Every operation below only
// queues its work on that thread's event loop and returns at once; every
// callback is called there, one at a time, in the order of the events.
// Destroying the client closes the link and drops what is still queued, so no
// callback comes after it.
class RealtimeClient
{
public:
    enum class Status { disconnected, connecting, connected };

    // Called once per connection attempt: the URL of the link, or nothing
    // while the owner has no credentials.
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
    // scheduler and the clock (monotonic elapsed()).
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
    std::unique_ptr<RealtimeLink> m_link;
};
