#pragma once

#include "server/realtimeclient.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

// The parent console's realtime link: one RealtimeClient with its reports
// brought to this object's thread as signals. A stopped or replaced link
// reports nothing more, whatever its client still had queued.
class ParentRealtime : public QObject
{
    Q_OBJECT

public:
    explicit ParentRealtime(RealtimeClient::Environment environment, QObject *parent = nullptr);
    ~ParentRealtime() override;

    // The address the link connects to next; nothing keeps it down. Kept as
    // a snapshot so the link's thread never waits for this one.
    void setAddress(std::optional<QUrl> address);
    // Replaces any running client with a new one and starts it.
    void start();
    void stop();
    bool isRunning() const { return m_client != nullptr; }

Q_SIGNALS:
    void statusChanged(RealtimeClient::Status status);
    void messageReceived(const QJsonObject &message);
    void authRejected();

private:
    struct Address
    {
        QMutex mutex;
        std::optional<QUrl> url;
    };

    RealtimeClient::Environment m_environment;
    std::shared_ptr<Address> m_address = std::make_shared<Address>();
    std::unique_ptr<RealtimeClient> m_client;
    // Which client's reports are still wanted.
    quint64 m_generation = 0;
};
