#include "parentrealtime.h"

#include <QMetaObject>

ParentRealtime::ParentRealtime(RealtimeClient::Environment environment, RealtimeClient::URLProvider address,
                               QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_address(std::move(address))
{
}

ParentRealtime::~ParentRealtime()
{
    stop();
}

void ParentRealtime::start()
{
    stop();
    const quint64 generation = ++m_generation;
    // Runs `report` on the next turn of the event loop, unless the client
    // that reported was stopped or replaced meanwhile. A queued report whose
    // receiver is gone is dropped.
    const auto deliver = [this, generation](auto report) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, report] {
                if (m_generation == generation)
                    report(*this);
            },
            Qt::QueuedConnection);
    };
    RealtimeClient::Callbacks callbacks;
    callbacks.onStatus = [deliver](RealtimeClient::Status status) {
        deliver([status](ParentRealtime &link) { Q_EMIT link.statusChanged(status); });
    };
    callbacks.onMessage = [deliver](const QJsonObject &message) {
        deliver([message](ParentRealtime &link) { Q_EMIT link.messageReceived(message); });
    };
    callbacks.onAuthRejected = [deliver] { deliver([](ParentRealtime &link) { Q_EMIT link.authRejected(); }); };
    m_client = std::make_unique<RealtimeClient>(m_address, std::move(callbacks), m_environment);
    m_client->start();
}

void ParentRealtime::stop()
{
    ++m_generation;
    m_client.reset();
}
