// Live refresh of the parent console: the family fetch and the first reload
// after sign-in, the realtime link, the polling timer, the display clock and
// the reloads on activation and on coming into view.

#include "parentcontroller.h"

#include "parentrealtime.h"
#include "parentsession.h"

#include "Platform/settings.h"
#include "base/clock.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QPointer>

// Runs one signed-in stretch of the console, from beginSync to pauseSync. beginSync shows the
// stored family name, marks the console signed in and starts afterSignIn, which awaits the family
// fetch, then a full reload, and only then starts the realtime link and the polling timer. From
// there reloads come from polling, realtime messages, a fresh connection, activation or a change
// to visible. The polling timer depends on m_signedIn, m_uiVisible and m_connection, so the code
// that changes visibility or connection calls scheduleRefresh afterwards.
void ParentController::start()
{
    beginSync();
}

void ParentController::applicationBecameActive()
{
    if (!m_signedIn)
        return;
    const Date now = m_clock.now();
    // The first activation passes because no time is stored yet. One inside the gap returns before
    // the stamp is renewed, so the gap runs from the last reload made here and frequent switching
    // cannot postpone the next one forever.
    if (m_lastForegroundCheck && now - *m_lastForegroundCheck < foregroundReloadGap)
        return;
    m_lastForegroundCheck = now;
    reloadAll();
}

void ParentController::beginSync()
{
    // A second call while signed in does nothing, so start can be called again without a second
    // afterSignIn running beside the first.
    if (!m_session->hasSession() || m_signedIn)
        return;
    if (m_familyName.isEmpty())
        publish(m_familyName, m_settings.string(SettingsKeys::parentFamilyName).value_or(QString()),
                &ParentController::familyNameChanged);
    setSignedIn(true);
    afterSignIn();
}

QCoro::Task<> ParentController::afterSignIn()
{
    const SameSession session(this);
    // Asked after each await. pauseSync lowers m_signedIn without clearing the session, so the
    // session test alone would let a paused console start its link and timer.
    const auto current = [&session, this] { return session && m_signedIn; };
    co_await applyFamily();
    if (!current())
        co_return;
    co_await reloadAll();
    if (!current())
        co_return;
    startRealtime();
    scheduleRefresh();
}

QCoro::Task<> ParentController::applyFamily()
{
    const SameSession current(this);
    QJsonObject reply;
    try {
        // A failed fetch is swallowed: the name and id held so far stay, and afterSignIn goes on
        // to the reload.
        reply = co_await call(ParentApi::family());
    } catch (const APIError &) {
        co_return;
    }
    if (!current)
        co_return;
    const QJsonValue family = reply.value(QStringLiteral("family"));
    if (!family.isObject())
        co_return;
    const QJsonObject object = family.toObject();
    publish(m_familyName, object.value(QStringLiteral("familyName")).toString(), &ParentController::familyNameChanged);
    // Without a string id in the reply, the id held before is kept and written back below.
    // verifyFamilyAccount later compares against that stored id.
    if (const QJsonValue id = object.value(QStringLiteral("familyId")); id.isString())
        m_familyId = id.toString();
    m_settings.setString(SettingsKeys::parentFamilyName, m_familyName);
    m_settings.setString(SettingsKeys::parentFamilyId, m_familyId);
}

void ParentController::pauseSync()
{
    // The link stops first, which also drops its queued reports, so no late status can undo the
    // disconnected state set next or schedule another refresh. The tokens are not touched here, so
    // beginSync can resume the same session.
    m_realtime->stop();
    setConnection(RealtimeClient::Status::disconnected);
    m_refreshTimer.reset();
    setSignedIn(false);
}

void ParentController::setUIVisible(bool visible)
{
    const bool changedVisibility = visible != m_uiVisible;
    // Set before scheduleRefresh runs, since the cadence is chosen from it.
    m_uiVisible = visible;
    m_displayTimer.reset();
    if (!visible) {
        if (changedVisibility)
            scheduleRefresh();
        return;
    }
    // Published at once, so the view does not show the time from when it was last visible until
    // the first tick.
    publish(m_now, m_clock.now(), &ParentController::nowChanged);
    m_displayTimer = m_scheduler.repeating(displayInterval, displayTolerance,
                                           [this] { publish(m_now, m_clock.now(), &ParentController::nowChanged); });
    // Being told again that the view is visible restarts the display clock but neither reloads nor
    // restarts polling.
    if (!changedVisibility)
        return;
    if (m_signedIn)
        reloadAll();
    scheduleRefresh();
}

void ParentController::startRealtime()
{
    m_realtime->start();
}

void ParentController::onRealtimeStatus(RealtimeClient::Status status)
{
    // Read before setConnection replaces it. Only a step into connected reloads, to catch up on
    // what changed while no messages came; connected reported twice in a row reloads once.
    const RealtimeClient::Status previous = m_connection;
    setConnection(status);
    scheduleRefresh();
    if (status == RealtimeClient::Status::connected && previous != RealtimeClient::Status::connected)
        reloadAll();
}

void ParentController::onRealtimeMessage(const QJsonObject &message)
{
    // Both fields must match. A revocation with another reason falls through to an ordinary
    // delayed reload.
    if (message.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("SESSION_REVOKED"))
        && message.value(QStringLiteral("reason")) == QJsonValue(QStringLiteral("REPLACED_BY_NEW_LOGIN"))) {
        logout();
        setBanner(MacText::t(QStringLiteral("session.replaced")));
        return;
    }
    reloadSoon();
}

void ParentController::reloadSoon()
{
    // Each message replaces the waiting timer, so a burst ends in one reload: three messages
    // within the delay give a single reloadAll, counted from the third.
    m_debounce = m_scheduler.singleShot(realtimeReloadDelay, 0, [this] {
        m_debounce.reset();
        reloadAll();
    });
}

void ParentController::scheduleRefresh()
{
    // Dropped before the sign-in test, so a signed-out console is left without a polling timer.
    m_refreshTimer.reset();
    if (!m_signedIn)
        return;
    const SyncCadence::Refresh refresh
        = SyncCadence::parentRefresh(m_uiVisible, m_connection == RealtimeClient::Status::connected);
    m_refreshTimer = m_scheduler.repeating(refresh.interval, refresh.interval * pollingToleranceFactor,
                                           [this, scope = refresh.scope] { runRefresh(scope); });
}

QCoro::Task<> ParentController::runRefresh(SyncCadence::Scope scope)
{
    // The controller can be destroyed while a load is awaited, so it is tested before the next
    // member call.
    const QPointer<ParentController> self(this);
    switch (scope) {
    case SyncCadence::Scope::full:
        co_await reloadAll();
        break;
    case SyncCadence::Scope::devicesOnly:
        co_await loadDevices();
        if (self)
            co_await loadRequests();
        break;
    case SyncCadence::Scope::requestsOnly:
        co_await loadRequests();
        break;
    }
}

QCoro::Task<> ParentController::reloadAll()
{
    // The loads run one after another, and only the controller's life is checked between them, not
    // its session.
    const QPointer<ParentController> self(this);
    co_await loadDevices();
    if (!self)
        co_return;
    co_await loadHistory();
    if (!self)
        co_return;
    co_await loadRequests();
}
