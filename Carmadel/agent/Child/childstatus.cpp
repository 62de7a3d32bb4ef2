#include "childcontroller.h"

#include "base/calendar.h"
#include "base/clock.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {

// Refusals of a request that say nothing about this device.
const QStringList refusalCodes{QStringLiteral("NOT_LIMITED"), QStringLiteral("PARENT_LOCKED"),
                               QStringLiteral("TOO_EARLY")};

} // namespace

void ChildController::extraTimeAnswered()
{
    m_published->setExtraPending(false);
    // While a request waits the service allows no other and says why; the
    // next look at the extra-time information tells how it stands now.
    if (m_refusalNote && m_published->extraTimeNote() == m_refusalNote)
        m_published->setExtraTimeNote(std::nullopt);
    m_refusalNote.reset();
    m_published->setExtraCanRequest(true);
}

QCoro::Task<> ChildController::askExtraTime(int minutes)
{
    if (isSolo())
        co_return;
    m_published->setNow(currentTime());
    if (m_published->askShow() != ExtraAskRule::Show::button)
        co_return;
    // Without the secret (a keychain still locked) the service is not asked.
    if (!hasCredentials()) {
        m_published->setExtraTimeNote(APIError::offline().errorDescription());
        co_return;
    }

    const Date now = m_published->now();
    const ChildState::HeartbeatLock lock = m_stateModel->state().heartbeatLock(now, m_clock.calendar());
    const QJsonObject body = DeviceAPI::extraTimeBody(
        {minutes, lock.state, lock.untilEpoch, m_stateModel->state().askLockType(now, m_clock.calendar())});
    QPointer self(this);
    m_published->setExtraAsking(true);
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().askExtraTime(credentials(), body));
    if (!self)
        co_return;
    m_published->setExtraAsking(false);
    if (reply.body) {
        m_session->noteAccepted();
        m_published->setExtraPending(true);
        m_published->setExtraTimeNote(
            MacText::t(QStringLiteral("child.ask_sent"), {{QStringLiteral("a"), QString::number(minutes)}}));
        co_await refreshExtraTimeInfo(true);
        co_return;
    }
    const APIError error = reply.error.value_or(APIError::offline());
    if (error.code == u"ALREADY_PENDING") {
        m_published->setExtraPending(true);
        m_published->setExtraTimeNote(MacText::t(QStringLiteral("child.ask_pending")));
        co_return;
    }
    if (!error.code || !refusalCodes.contains(*error.code))
        m_session->noteResponse(error);
    m_published->setExtraTimeNote(error.errorDescription());
}
