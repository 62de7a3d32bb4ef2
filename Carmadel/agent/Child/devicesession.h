#pragma once

#include "base/date.h"
#include "server/apiclient.h"
#include "server/apierror.h"
#include "server/deviceapi.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class Clock;

namespace Platform {
class Notifier;
class Settings;
}

// The child's session with the family service: the device calls and what
// their replies say about the device: the server's clock, when the server
// was last heard from, and whether it refuses this device. What becomes of a
// refused identity is its owner's choice (the two hooks); the child is told
// when the service removed the device.
class DeviceSession : public QObject
{
    Q_OBJECT

public:
    // The reply of a server call, or why it failed: an APIError, or nothing
    // for any other failure.
    struct Reply
    {
        std::optional<QJsonObject> body;
        std::optional<APIError> error;
    };

    struct Hooks
    {
        // The service refused the identity often enough: it is to be forgotten.
        std::function<void()> identityRejected;
        // The service says the device was removed from the family: the
        // identity is to be forgotten, and the child is told afterwards.
        std::function<void()> deviceRemoved;
    };

    DeviceSession(const QUrl &baseURL, Platform::Settings &settings, Clock &clock, Platform::Notifier &notifier,
                  Hooks hooks, QObject *parent = nullptr);

    DeviceAPI &api() { return m_api; }

    // Awaits one call; never throws.
    static QCoro::Task<Reply> settled(QCoro::Task<QJsonObject> call);
    // Books an accepted reply, or hands the failure to the identity rules.
    bool accepted(const Reply &reply);
    // No refusal counted, not rejected, heard from now.
    void noteAccepted();
    // Judges what a failed call says about this device's identity.
    void noteResponse(const APIError &error);

    // Server clock minus local clock, in seconds, as last learned (and
    // stored).
    double serverOffset() const { return m_serverOffset; }
    void loadServerOffset();
    // Takes the server clock from a reply's "serverNowEpoch", when it holds one.
    void adoptServerClock(const QJsonObject &reply);

    std::optional<Date> lastSyncAt() const { return m_lastSyncAt; }
    void setLastSyncAt(Date at);
    bool serverRejected() const { return m_serverRejected; }
    void setServerRejected(bool rejected);
    void resetAuthFailures() { m_authFailures = 0; }

Q_SIGNALS:
    void lastSyncAtChanged();
    void serverRejectedChanged();

private:
    Platform::Settings &m_settings;
    Clock &m_clock;
    Platform::Notifier &m_notifier;
    APIClient m_client;
    DeviceAPI m_api{m_client};
    Hooks m_hooks;
    double m_serverOffset = 0;
    std::optional<Date> m_lastSyncAt;
    bool m_serverRejected = false;
    // Consecutive refusals of the identity.
    int m_authFailures = 0;
};
