#include "realtimeclient.h"

#include "realtimelink.h"

#include <QJsonDocument>
#include <QThread>

RealtimeClient::RealtimeClient(URLProvider urlProvider, Callbacks callbacks, Environment environment)
    : m_thread(new QThread)
    , m_link(new RealtimeLink(std::move(urlProvider), std::move(callbacks), std::move(environment)))
{
    m_thread->setObjectName(QStringLiteral("carmadel.realtime"));
    m_link->moveToThread(m_thread);
    m_thread->start();
}

RealtimeClient::~RealtimeClient()
{
    // The link's thread ends once the link has stopped and gone; what it
    // still has queued runs first. It never waits for this thread.
    QMetaObject::invokeMethod(
        m_link,
        [link = m_link] {
            link->stop();
            delete link;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    delete m_thread;
}

void RealtimeClient::start()
{
    QMetaObject::invokeMethod(m_link, &RealtimeLink::start, Qt::QueuedConnection);
}

void RealtimeClient::stop()
{
    QMetaObject::invokeMethod(m_link, &RealtimeLink::stop, Qt::QueuedConnection);
}

void RealtimeClient::reconnectNow()
{
    QMetaObject::invokeMethod(m_link, &RealtimeLink::reconnectNow, Qt::QueuedConnection);
}

void RealtimeClient::forceReconnect()
{
    QMetaObject::invokeMethod(m_link, &RealtimeLink::forceReconnect, Qt::QueuedConnection);
}

void RealtimeClient::send(const QJsonObject &message)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    QMetaObject::invokeMethod(
        m_link, [link = m_link, text] { link->sendText(text); }, Qt::QueuedConnection);
}

void RealtimeClient::networkPathChanged(bool usable)
{
    QMetaObject::invokeMethod(
        m_link, [link = m_link, usable] { link->networkPathChanged(usable); }, Qt::QueuedConnection);
}
