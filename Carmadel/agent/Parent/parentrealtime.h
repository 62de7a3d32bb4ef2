#pragma once

#include "server/realtimeclient.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The parent console's realtime link: one RealtimeClient whose reports
// arrive as signals on the next turn of the event loop, so a handler may stop
// or replace the link. A stopped or replaced link reports nothing more.
class ParentRealtime : public QObject
{
    Q_OBJECT

public:
    // `address` gives the link's URL at each connection attempt, or nothing
    // while there is none.
    ParentRealtime(RealtimeClient::Environment environment, RealtimeClient::URLProvider address,
                   QObject *parent = nullptr);
    ~ParentRealtime() override;

    // Replaces any running client with a new one and starts it.
    void start();
    void stop();

Q_SIGNALS:
    void statusChanged(RealtimeClient::Status status);
    void messageReceived(const QJsonObject &message);
    void authRejected();

private:
    RealtimeClient::Environment m_environment;
    RealtimeClient::URLProvider m_address;
    std::unique_ptr<RealtimeClient> m_client;
    // Which client's reports are still wanted.
    quint64 m_generation = 0;
};
