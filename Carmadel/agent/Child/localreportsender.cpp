/*
 * Posts reports to the service and sorts each reply into sent, rejected or kept for retry. flush()
 * repeats flushOnce() for as long as new requests came in, and flushOnce() takes sent and rejected
 * reports off the queue. The sender may be destroyed during a wait, so its members are used
 * afterwards only once the guard pointer has been checked.
 */
#include "localreportsender.h"

#include "childidentity.h"
#include "devicesession.h"

#include <QPointer>

LocalReportSender::LocalReportSender(DeviceSession &session, ChildIdentity &identity, Platform::Settings &settings,
                                     Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_identity(identity)
    , m_queue(settings)
    , m_hooks(std::move(hooks))
{
}

QCoro::Task<LocalReportSender::Result> LocalReportSender::post(QJsonObject report, QString pin)
{
    // Without the secret (a keychain still locked) the service is not asked.
    if (!m_identity.hasCredentials())
        co_return Result::keepForRetry;
    QPointer self(this);
    const DeviceSession::Reply reply = co_await DeviceSession::settled(
        m_session.api().localReport(m_identity.credentials(), DeviceAPI::localReportBody(report, pin)));
    if (reply.body) {
        if (self) {
            m_session.noteAccepted();
            Q_EMIT sent(report);
        }
        co_return Result::sent;
    }
    if (!reply.error)
        co_return Result::keepForRetry;
    const APIError &error = *reply.error;
    // These outcomes do not judge the report itself, so it may pass later: a 503 keeps it, a 400
    // with another code rejects it.
    if (error.status == 0 || error.status >= 500 || error.code == QStringLiteral("PIN_LOCKED"))
        co_return Result::keepForRetry;
    if (self)
        m_session.noteResponse(error);
    co_return Result::rejected;
}

QCoro::Task<> LocalReportSender::flush(QString pin)
{
    if (!m_identity.hasCredentials() || m_hooks.solo())
        co_return;
    if (m_flushing) {
        // This call returns before its round has run; of several requests during one round, the
        // last PIN wins.
        m_flushAgainWith = pin;
        co_return;
    }
    QPointer self(this);
    m_flushing = true;
    // The request is cleared before its round starts, so one made during that round brings on
    // another.
    for (std::optional<QString> next = pin; next; next = std::exchange(m_flushAgainWith, std::nullopt)) {
        co_await flushOnce(*next);
        if (!self)
            co_return;
    }
    m_flushing = false;
    Q_EMIT flushed();
}

QCoro::Task<> LocalReportSender::flushOnce(QString pin)
{
    QPointer self(this);
    const QString family = m_identity.familyId();
    const QList<QJsonObject> snapshot = m_queue.reports();
    QList<QJsonObject> handled;
    for (const QJsonObject &report : snapshot) {
        const Result result = co_await post(report, pin);
        if (!self)
            co_return;
        // A report refused because the identity ended is gone with the queue.
        if (m_identity.familyId() != family || !m_identity.hasCredentials())
            co_return;
        // Leaves the loop but not the function: if A was sent, B rejected and C must wait, A and B
        // are still removed below, while C and those after it stay.
        if (result == Result::keepForRetry)
            break;
        handled.append(report);
    }
    m_queue.remove(handled);
}
