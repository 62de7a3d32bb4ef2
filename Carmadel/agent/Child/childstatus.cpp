#include "childcontroller.h"

#include "base/calendar.h"
#include "base/clock.h"
#include "base/json.h"
#include "rules/apprestrictionpolicy.h"
#include "rules/restrictionmode.h"
#include "rules/scheduleengine.h"
#include "texts/mactext.h"

#include <QPointer>

#include <algorithm>

namespace {

// Refusals of a request that say nothing about this device.
const QStringList refusalCodes{QStringLiteral("NOT_LIMITED"), QStringLiteral("PARENT_LOCKED"),
                               QStringLiteral("TOO_EARLY")};

// What the status screen shows for one reason.
struct StatusLine
{
    QString headline;
    QString caption;
    std::optional<qint64> seconds;
};

// Whole seconds from `now` to `end`, the fraction cut off.
qint64 secondsUntil(Date end, Date now)
{
    return Json::saturatingInt64(end - now);
}

StatusLine statusLine(const ChildState &state, Date now, const Calendar &calendar)
{
    struct Visitor
    {
        const ChildState &state;
        Date now;
        const Calendar &calendar;

        StatusLine operator()(const LockReason::TempAllowed &allowance) const
        {
            return {MacText::t(QStringLiteral("status.temp")), MacText::t(QStringLiteral("child.cd_temp")),
                    secondsUntil(allowance.until, now)};
        }
        StatusLine operator()(const LockReason::Schedule &schedule) const
        {
            const MacText::Args name{{QStringLiteral("a"), schedule.window.name.toLower()}};
            return {MacText::t(QStringLiteral("child.head_schedule"), name),
                    MacText::t(QStringLiteral("child.cd_schedule")), secondsUntil(schedule.window.end, now)};
        }
        StatusLine operator()(const LockReason::Paused &) const
        {
            return {MacText::t(QStringLiteral("child.head_paused")), QString(), std::nullopt};
        }
        StatusLine operator()(const LockReason::Manual &) const
        {
            return {MacText::t(QStringLiteral("child.head_manual")), QString(), std::nullopt};
        }
        StatusLine operator()(const LockReason::Free &) const
        {
            // The next window is shown whatever the schedule switch says.
            const auto next = ScheduleEngine(state.scheduleRules, calendar).nextStart(now);
            return {MacText::t(QStringLiteral("child.can_use")), MacText::t(QStringLiteral("child.cd_next")),
                    next ? std::optional(secondsUntil(next->start, now)) : std::nullopt};
        }
    };
    return std::visit(Visitor{state, now, calendar}, state.reason(now, calendar));
}

} // namespace

bool ChildController::isLocked() const
{
    return ChildState::isLocking(reasonNow());
}

std::optional<QString> ChildController::lastParentAction() const
{
    if (m_lastParentActionLimited && *m_lastParentActionLimited != isLocked())
        return std::nullopt;
    return m_lastParentAction;
}

QString ChildController::headline() const
{
    return statusLine(m_stateModel->state(), m_now, m_clock.calendar()).headline;
}

std::optional<qint64> ChildController::secondsUntilChange() const
{
    return statusLine(m_stateModel->state(), m_now, m_clock.calendar()).seconds;
}

QString ChildController::countdownCaption() const
{
    return statusLine(m_stateModel->state(), m_now, m_clock.calendar()).caption;
}

ExtraAskRule::Show ChildController::askShow() const
{
    const QString lockType = m_stateModel->state().askLockType(m_now, m_clock.calendar());
    const qint64 remaining = m_stateModel->state().tempAllowedUntil
        ? std::max<qint64>(0, secondsUntil(*m_stateModel->state().tempAllowedUntil, m_now))
        : 0;
    return ExtraAskRule::decide({
        .paired = !m_isSolo && m_phase == Phase::active,
        .childScreen = true,
        .lockType = lockType,
        .remainingSeconds = lockType == u"TEMP_ALLOWED" ? remaining : 0,
        .pending = m_extraPending || m_extraAsking,
        .canRequestToday = m_extraCanRequest,
    });
}

void ChildController::extraTimeAnswered()
{
    setExtraPending(false);
    // While a request waits the service allows no other and says why; the
    // next look at the extra-time information tells how it stands now.
    if (m_refusalNote && m_extraTimeNote == m_refusalNote)
        setExtraTimeNote(std::nullopt);
    m_refusalNote.reset();
    setExtraCanRequest(true);
}

QString ChildController::managedSummary() const
{
    const qsizetype count = m_stateModel->state().managedApps.value_or(AppRestrictionPolicy::defaultBlocklist()).size();
    if (m_stateModel->state().restrictionMode == RestrictionMode::allowlist)
        return MacText::count(QStringLiteral("child.sum_allow"), count);
    if (!m_stateModel->state().managedApps)
        return MacText::t(QStringLiteral("child.sum_default"));
    return MacText::count(QStringLiteral("child.sum_block"), count);
}

QCoro::Task<> ChildController::askExtraTime(int minutes)
{
    if (m_isSolo)
        co_return;
    setNow(currentTime());
    if (askShow() != ExtraAskRule::Show::button)
        co_return;
    // Without the secret (a keychain still locked) the service is not asked.
    if (!hasCredentials()) {
        setExtraTimeNote(APIError::offline().errorDescription());
        co_return;
    }

    const ChildState::HeartbeatLock lock = m_stateModel->state().heartbeatLock(m_now, m_clock.calendar());
    const QJsonObject body = DeviceAPI::extraTimeBody(
        {minutes, lock.state, lock.untilEpoch, m_stateModel->state().askLockType(m_now, m_clock.calendar())});
    QPointer self(this);
    setExtraAsking(true);
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().askExtraTime(credentials(), body));
    if (!self)
        co_return;
    setExtraAsking(false);
    if (reply.body) {
        m_session->noteAccepted();
        setExtraPending(true);
        setExtraTimeNote(
            MacText::t(QStringLiteral("child.ask_sent"), {{QStringLiteral("a"), QString::number(minutes)}}));
        co_await refreshExtraTimeInfo(true);
        co_return;
    }
    const APIError error = reply.error.value_or(APIError::offline());
    if (error.code == u"ALREADY_PENDING") {
        setExtraPending(true);
        setExtraTimeNote(MacText::t(QStringLiteral("child.ask_pending")));
        co_return;
    }
    if (!error.code || !refusalCodes.contains(*error.code))
        m_session->noteResponse(error);
    setExtraTimeNote(error.errorDescription());
}
