/*
 * Posts each operation to the RealtimeLink as a queued call, so the work runs in call order on the
 * link's thread and never inside the caller. The link holds all the state.
 */
#include "realtimeclient.h"

#include "realtimelink.h"

#include <QJsonDocument>

RealtimeClient::RealtimeClient(URLProvider urlProvider, Callbacks callbacks, Environment environment)
    : m_link(std::make_unique<RealtimeLink>(std::move(urlProvider), std::move(callbacks), std::move(environment)))
{
}

// Defaulted here because unique_ptr can delete RealtimeLink only where its type is complete.
RealtimeClient::~RealtimeClient() = default;

void RealtimeClient::start()
{
    QMetaObject::invokeMethod(m_link.get(), &RealtimeLink::start, Qt::QueuedConnection);
}

void RealtimeClient::stop()
{
    QMetaObject::invokeMethod(m_link.get(), &RealtimeLink::stop, Qt::QueuedConnection);
}

void RealtimeClient::reconnectNow()
{
    QMetaObject::invokeMethod(m_link.get(), &RealtimeLink::reconnectNow, Qt::QueuedConnection);
}

void RealtimeClient::forceReconnect()
{
    QMetaObject::invokeMethod(m_link.get(), &RealtimeLink::forceReconnect, Qt::QueuedConnection);
}

void RealtimeClient::send(const QJsonObject &message)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    RealtimeLink *link = m_link.get();
    // The link is also the context object, so Qt discards this call if the link is destroyed first
    // and the captured pointer never dangles.
    QMetaObject::invokeMethod(
        link, [link, text] { link->sendText(text); }, Qt::QueuedConnection);
}

void RealtimeClient::networkPathChanged(bool usable)
{
    RealtimeLink *link = m_link.get();
    QMetaObject::invokeMethod(
        link, [link, usable] { link->networkPathChanged(usable); }, Qt::QueuedConnection);
}
