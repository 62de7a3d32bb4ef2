#include "parentrealtime.h"

#include <QMetaObject>
#include <QMutexLocker>

ParentRealtime::ParentRealtime(RealtimeClient::Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

ParentRealtime::~ParentRealtime()
{
    stop();
}

void ParentRealtime::setAddress(std::optional<QUrl> address)
{
    const QMutexLocker lock(&m_address->mutex);
    m_address->url = std::move(address);
}

void ParentRealtime::start()
{
    stop();
    const quint64 generation = ++m_generation;
    // Runs `report` here, on this object's thread, unless the client that
    // reported was stopped or replaced meanwhile. The client never outlives
    // this object (destroying it joins its thread), and a queued report
    // whose receiver is gone is dropped.
    ParentRealtime *const link = this;
    const auto deliver = [link, generation](auto report) {
        QMetaObject::invokeMethod(
            link,
            [link, generation, report] {
                if (link->m_generation == generation)
                    report(*link);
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
    const std::shared_ptr<Address> address = m_address;
    m_client = std::make_unique<RealtimeClient>(
        [address]() -> std::optional<QUrl> {
            const QMutexLocker lock(&address->mutex);
            return address->url;
        },
        std::move(callbacks), m_environment);
    m_client->start();
}

void ParentRealtime::stop()
{
    ++m_generation;
    m_client.reset();
}
