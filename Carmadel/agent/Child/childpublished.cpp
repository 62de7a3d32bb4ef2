/*
 * Answers what the child's screens read, without keeping copies of what other objects own. Plain
 * getters read through to the collaborators, and the constructor relays their change signals as
 * this object's own. The derived answers are worked out again on each read from the child state at
 * the published m_now, not at the clock's present time, so headline, caption, countdown and lock
 * agree with each other between two calls of setNow.
 */
#include "childpublished.h"

#include "childstatemodel.h"
#include "devicesession.h"
#include "enforcement.h"
#include "pairingflow.h"

#include "base/calendar.h"
#include "base/clock.h"
#include "base/json.h"
#include "rules/apprestrictionpolicy.h"
#include "rules/restrictionmode.h"
#include "rules/scheduleengine.h"
#include "texts/mactext.h"

#include <algorithm>

namespace {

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
    // An end 90.7 seconds ahead gives 90. An end several seconds past gives a negative number,
    // which askShow clamps for itself.
    return Json::saturatingInt64(end - now);
}

StatusLine statusLine(const ChildState &state, Date now, const Calendar &calendar)
{
    // One overload for each reason and no catch-all, so a reason added to the variant without its
    // own line fails to compile.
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
            // With no next window the caption is still set but the seconds stay empty, so the
            // seconds tell whether there is anything to count down to.
            return {MacText::t(QStringLiteral("child.can_use")), MacText::t(QStringLiteral("child.cd_next")),
                    next ? std::optional(secondsUntil(next->start, now)) : std::nullopt};
        }
    };
    return std::visit(Visitor{state, now, calendar}, state.reason(now, calendar));
}

} // namespace

// The time is read from the clock once, here; later times come through setNow. Each relay has this
// object as its context, so Qt drops the connection when this object goes.
ChildPublished::ChildPublished(const Sources &sources, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_now(sources.clock.now())
{
    forward(sources.pairing, &PairingFlow::codeChanged, &ChildPublished::pairingCodeChanged);
    forward(sources.pairing, &PairingFlow::secondsLeftChanged, &ChildPublished::pairingSecondsLeftChanged);
    forward(sources.pairing, &PairingFlow::errorChanged, &ChildPublished::pairingErrorChanged);
    forward(sources.identity, &ChildIdentity::deviceIdChanged, &ChildPublished::deviceIdChanged);
    forward(sources.identity, &ChildIdentity::childNameChanged, &ChildPublished::childNameChanged);
    forward(sources.identity, &ChildIdentity::selfEnrolledChanged, &ChildPublished::selfEnrolledChanged);
    forward(sources.identity, &ChildIdentity::keychainNoteChanged, &ChildPublished::keychainNoteChanged);
    forward(sources.enforcement, &Enforcement::lastClosedAppChanged, &ChildPublished::lastClosedAppChanged);
    // The derived values have no signals of their own. A new state can alter headline, countdown,
    // lock and ask form at once, so a reader of those needs changed(), which the relay emits after
    // stateChanged.
    forward(sources.stateModel, &ChildStateModel::stateChanged, &ChildPublished::stateChanged);
    forward(sources.session, &DeviceSession::lastSyncAtChanged, &ChildPublished::lastSyncAtChanged);
    forward(sources.session, &DeviceSession::serverRejectedChanged, &ChildPublished::serverRejectedChanged);
}

bool ChildPublished::selfEnrolled() const
{
    return m_sources.identity.selfEnrolled();
}

QString ChildPublished::deviceId() const
{
    return m_sources.identity.deviceId();
}

QString ChildPublished::childName() const
{
    return m_sources.identity.childName();
}

QString ChildPublished::pairingCode() const
{
    return m_sources.pairing.code();
}

int ChildPublished::pairingSecondsLeft() const
{
    return m_sources.pairing.secondsLeft();
}

std::optional<QString> ChildPublished::pairingError() const
{
    return m_sources.pairing.error();
}

const ChildState &ChildPublished::state() const
{
    return m_sources.stateModel.state();
}

std::optional<Date> ChildPublished::lastSyncAt() const
{
    return m_sources.session.lastSyncAt();
}

bool ChildPublished::serverRejected() const
{
    return m_sources.session.serverRejected();
}

std::optional<QString> ChildPublished::lastClosedApp() const
{
    return m_sources.enforcement.lastClosedApp();
}

std::optional<QString> ChildPublished::lastParentAction() const
{
    // A lock is stored with true, so its title is withheld once isLocked() turns false. An action
    // stored without the flag shows in either state. The text is hidden, not cleared, and shows
    // again if the state matches once more.
    if (m_lastParentActionLimited && *m_lastParentActionLimited != isLocked())
        return std::nullopt;
    return m_lastParentAction;
}

ChildIdentity::KeychainNote ChildPublished::keychainNote() const
{
    return m_sources.identity.keychainNote();
}

ChildState::Reason ChildPublished::reasonNow() const
{
    return state().reason(m_now, m_sources.clock.calendar());
}

bool ChildPublished::isLocked() const
{
    return ChildState::isLocking(reasonNow());
}

QString ChildPublished::headline() const
{
    return statusLine(state(), m_now, m_sources.clock.calendar()).headline;
}

std::optional<qint64> ChildPublished::secondsUntilChange() const
{
    return statusLine(state(), m_now, m_sources.clock.calendar()).seconds;
}

QString ChildPublished::countdownCaption() const
{
    return statusLine(state(), m_now, m_sources.clock.calendar()).caption;
}

ExtraAskRule::Show ChildPublished::askShow() const
{
    const QString lockType = state().askLockType(m_now, m_sources.clock.calendar());
    // An allowance ending in 120.9 seconds gives 120, and one that has run out is held at 0. The
    // value is passed on only while the lock type is TEMP_ALLOWED; under another type the rule
    // gets 0.
    const qint64 remaining
        = state().tempAllowedUntil ? std::max<qint64>(0, secondsUntil(*state().tempAllowedUntil, m_now)) : 0;
    // A solo computer counts as unpaired here although its phase is active.
    return ExtraAskRule::decide({
        .paired = !m_isSolo && m_phase == Phase::active,
        .childScreen = true,
        .lockType = lockType,
        .remainingSeconds = lockType == u"TEMP_ALLOWED" ? remaining : 0,
        .pending = m_extraPending || m_extraAsking,
        .canRequestToday = m_extraCanRequest,
    });
}

QString ChildPublished::managedSummary() const
{
    const qsizetype count = state().managedApps.value_or(AppRestrictionPolicy::defaultBlocklist()).size();
    if (state().restrictionMode == RestrictionMode::allowlist)
        return MacText::count(QStringLiteral("child.sum_allow"), count);
    // An unset list differs from an empty one: outside allowlist mode, unset gives the default
    // line, while an empty list gives the count line with 0.
    if (!state().managedApps)
        return MacText::t(QStringLiteral("child.sum_default"));
    return MacText::count(QStringLiteral("child.sum_block"), count);
}
