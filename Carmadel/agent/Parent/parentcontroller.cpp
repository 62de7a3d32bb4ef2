/*
 * Builds the console's session, token store and live link, connects their signals, and handles
 * sign-in, registration, session restore and sign-out. Account requests leave without
 * authorization through sendUnauthorized(); a reply that carries a session goes through
 * acceptSession(), which stores it and, when asked, starts the sync. Family requests go through
 * call() and the session instead. State reaches the interface through publish(), which signals
 * only when a value differs. A coroutine that touches the console after a co_await has to check
 * first that it still exists, because it may be destroyed during the wait.
 */
#include "parentcontroller.h"

#include "parentrealtime.h"
#include "parentsession.h"
#include "parenttokenstore.h"

#include "Platform/notifier.h"
#include "Platform/settings.h"
#include "base/clock.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/carmadelserver.h"
#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QPointer>

ParentController::ParentController(const ParentCollaborators &collaborators, QObject *parent)
    : ParentSide(parent)
    , m_settings(collaborators.settings)
    , m_clock(collaborators.clock)
    , m_scheduler(collaborators.scheduler)
    , m_notifier(collaborators.notifier)
    , m_deviceInfo(collaborators.deviceInfo)
    , m_serviceBaseURL(collaborators.serviceBaseURL)
    , m_makeUuid(collaborators.makeUuid ? collaborators.makeUuid : [] { return QUuid::createUuid(); })
    , m_api(collaborators.serviceBaseURL)
    , m_tokens(new ParentTokenStore(collaborators.settings, collaborators.secureStore, collaborators.scheduler, this))
    , m_session(new ParentSession(m_api, *m_tokens, this))
    , m_realtime(new ParentRealtime(
          {&collaborators.scheduler, &collaborators.clock, {}, {}}, [this] { return realtimeAddress(); }, this))
    , m_now(collaborators.clock.now())
{
    // Passed as a callback rather than a value because thisDeviceManaged is installed only after
    // construction; the answer is worked out at the moment the store asks.
    m_tokens->keychainAllowed = [this] { return !managedHere(); };
    // A token renewed within a running session leaves hasSession() true, so publish() finds no
    // difference and emits nothing.
    connect(m_session, &ParentSession::tokenChanged, this,
            [this] { publish(m_hasSession, m_session->hasSession(), &ParentController::hasSessionChanged); });
    connect(m_session, &ParentSession::revoked, this, &ParentController::onRevoked);
    connect(m_tokens, &ParentTokenStore::stillStored, this, &ParentController::tellSignInStillStored);
    connect(m_realtime, &ParentRealtime::statusChanged, this, &ParentController::onRealtimeStatus);
    connect(m_realtime, &ParentRealtime::messageReceived, this, &ParentController::onRealtimeMessage);
    connect(this, &ParentController::historyChanged, this, &ParentController::followSentCommand);
    // The link asks for its address again on its next attempt, so a renewed
    // token is all it needs; a revoked login signs out on the way.
    connect(m_realtime, &ParentRealtime::authRejected, m_session, [this] { m_session->refreshTokens(); });
}

ParentController::~ParentController()
{
    // The link is a child object, deleted by the QObject base only after this class's own fields
    // are gone, so it is stopped here while the fields its handlers use still exist.
    stop();
}

void ParentController::stop()
{
    m_realtime->stop();
    m_refreshTimer.reset();
    m_displayTimer.reset();
    m_debounce.reset();
}

ParentController::SameSession::SameSession(ParentController *console)
    : m_console(console)
    , m_epoch(console->m_session->epoch())
{
}

ParentController::SameSession::operator bool() const
{
    // The pointer is tested first: it turns null when the console is destroyed, and reading the
    // epoch through it would then crash.
    return m_console && m_console->m_session->epoch() == m_epoch;
}

std::optional<QString> ParentController::accessToken() const
{
    return m_session->accessToken();
}

void ParentController::setBanner(std::optional<QString> banner)
{
    publish(m_banner, banner, &ParentController::bannerChanged);
}

void ParentController::setLoading(bool loading)
{
    publish(m_loading, loading, &ParentController::loadingChanged);
}

void ParentController::setSignedIn(bool signedIn)
{
    publish(m_signedIn, signedIn, &ParentController::signedInChanged);
}

void ParentController::setConnection(RealtimeClient::Status status)
{
    publish(m_connection, status, &ParentController::connectionChanged);
}

QString ParentController::installId()
{
    // A stored but empty id counts as missing. A new one is saved before it is returned, so later
    // calls give the same id to login, enrolment and the live link.
    QString stored = m_settings.string(SettingsKeys::deviceId).value_or(QString());
    if (!stored.isEmpty())
        return stored;
    QString made = QStringLiteral("dev_mac_") + m_makeUuid().toString(QUuid::WithoutBraces).toLower();
    m_settings.setString(SettingsKeys::deviceId, made);
    return made;
}

// Session

QCoro::Task<QJsonObject> ParentController::call(const ParentRequest &request)
{
    // The request is held by reference, so it must outlive the wait. A temporary in the caller's
    // own co_await expression does, since it lives until that full expression ends.
    co_return co_await m_session->call(request);
}

QCoro::Task<QJsonObject> ParentController::sendUnauthorized(const ParentRequest &request)
{
    co_return co_await m_api.request(request.method, request.path, request.query, request.body, APIClient::Auth::none(),
                                     {});
}

void ParentController::acceptSession(const QJsonObject &reply, bool startSync)
{
    const std::optional<SessionReply> session = SessionReply::fromJson(reply);
    // Status 0 marks an error that did not come from an HTTP status. The login and registration
    // callers catch it like a failed request, so a reply without a session ends as a message to
    // the parent.
    if (!session)
        throw APIError{0, std::nullopt, MacText::t(QStringLiteral("login.no_session"))};
    // Closed before the new session is applied, so a PIN verified under the earlier session does
    // not carry over to this one.
    m_selfAuthorizedUntil.reset();
    applySessionReply(*session);
    // Without startSync the tokens are stored but signedIn() keeps its value and no sync begins.
    // afterSignIn() is not awaited, so the caller goes on at its first suspension.
    if (startSync) {
        setSignedIn(true);
        afterSignIn();
    }
}

void ParentController::applySessionReply(const SessionReply &session)
{
    m_session->accept(session);
    // A reply without a user leaves the family id and display name as they were. The family id is
    // also saved, because restoreSessionOnLaunch() and checkSession() read it from the settings.
    if (session.user) {
        m_familyId = session.user->familyId;
        publish(m_displayName, session.user->displayName, &ParentController::displayNameChanged);
        m_settings.setString(SettingsKeys::parentFamilyId, m_familyId);
    }
    setBanner(std::nullopt);
}

void ParentController::restoreSessionOnLaunch()
{
    // When nothing is restored, the family id and name stay untouched. This step does not set
    // signedIn().
    if (!m_session->restore())
        return;
    m_familyId = m_settings.string(SettingsKeys::parentFamilyId).value_or(QString());
    publish(m_familyName, m_settings.string(SettingsKeys::parentFamilyName).value_or(QString()),
            &ParentController::familyNameChanged);
}

void ParentController::setRememberSession(bool remember)
{
    // The remember choice has no published field here, so changed() is emitted by hand to make
    // listeners read it again.
    m_session->setRemember(remember);
    Q_EMIT changed();
}

bool ParentController::rememberSession() const
{
    return m_settings.boolean(SettingsKeys::rememberSession);
}

void ParentController::logout()
{
    m_selfAuthorizedUntil.reset();
    // clear() hands back the token it removed. The sign-out request needs it as an explicit
    // bearer, because the session can no longer supply one.
    if (const std::optional<QString> token = m_session->clear())
        signOutAtService(*token);
    m_realtime->stop();
    setConnection(RealtimeClient::Status::disconnected);
    m_refreshTimer.reset();
    setSignedIn(false);
    // The published lists are emptied so that the ended session's devices, history and requests do
    // not stay on show; a list that is already empty emits nothing.
    publish(m_devices, {}, &ParentController::devicesChanged);
    publish(m_history, {}, &ParentController::historyChanged);
    publish(m_requests, {}, &ParentController::requestsChanged);
}

void ParentController::tellSignInStillStored()
{
    const QString body = MacText::t(QStringLiteral("parent.signin_kept_body"));
    m_notifier.post(QStringLiteral("signin-kept"), MacText::t(QStringLiteral("parent.signin_kept_title")), body,
                    Platform::Notifier::Sound::none);
    setBanner(body);
}

void ParentController::signOutAtService(const QString &token)
{
    // Best effort: nothing waits for it and its outcome is not read.
    [](APIClient &api, ParentRequest request, QString sessionToken) -> QCoro::Task<> {
        try {
            co_await api.request(request.method, request.path, request.query, request.body,
                                 APIClient::Auth::bearer(sessionToken), {});
        } catch (const APIError &) {
        }
    }(m_api, ParentApi::logout(), token);
}

void ParentController::onRevoked(bool replaced)
{
    // The banner is set after logout() so that the reason for the sign-out is the last thing
    // written to it.
    logout();
    setBanner(MacText::t(replaced ? QStringLiteral("session.replaced") : QStringLiteral("session.expired")));
}

QCoro::Task<ParentController::SessionCheck> ParentController::checkSession(std::optional<QString> familyId)
{
    if (!m_session->hasSession())
        co_return SessionCheck::rejected;
    // A null or empty family id skips this comparison. A different family is rejected without
    // asking the service.
    if (familyId && !familyId->isEmpty()
        && *familyId != m_settings.string(SettingsKeys::parentFamilyId).value_or(QString()))
        co_return SessionCheck::rejected;
    try {
        // The PIN status itself is not used; the request only shows whether the service still
        // accepts this session.
        co_await call(ParentApi::pinStatus());
        co_return SessionCheck::valid;
    } catch (const APIError &error) {
        // No answer or a server failure says nothing about the session. For example, 0 and 503
        // give unreachable, while 403 falls through to rejected.
        if (error.status == 0 || error.status >= 500)
            co_return SessionCheck::unreachable;
    }
    co_return SessionCheck::rejected;
}

std::optional<QUrl> ParentController::realtimeAddress()
{
    const std::optional<QString> token = m_session->accessToken();
    // The address needs both a token and a family id; with either missing there is none to connect
    // to.
    if (!token || m_familyId.isEmpty())
        return std::nullopt;
    return CarmadelServer::webSocketURL(m_serviceBaseURL,
                                        {{QStringLiteral("familyId"), m_familyId},
                                         {QStringLiteral("deviceId"), installId()},
                                         {QStringLiteral("token"), *token}});
}

bool ParentController::managedHere() const
{
    // The hook is tested first because calling an empty std::function throws. Until it is
    // installed, this computer counts as not managed.
    return thisDeviceManaged && thisDeviceManaged();
}

// Account

QCoro::Task<> ParentController::loginWithEmail(QString email, QString password)
{
    const QPointer<ParentController> self(this);
    setLoading(true);
    std::optional<APIError> failure;
    try {
        const QJsonObject reply = co_await sendUnauthorized(ParentApi::login(email, password, installId()));
        if (!self)
            co_return;
        // May throw APIError when the reply holds no session; the catch below then reports it in
        // the banner like a refused login.
        acceptSession(reply, true);
    } catch (const APIError &error) {
        failure = error;
    }
    // Checked again because the request can also fail after the console is gone, and the path
    // through the catch has not tested it.
    if (!self)
        co_return;
    if (failure)
        setBanner(failure->code == u"CHILD_DEVICE_LOCKED" ? MacText::t(QStringLiteral("login.device_locked"))
                                                          : failure->errorDescription());
    setLoading(false);
}

QCoro::Task<> ParentController::forgotPassword(QString email)
{
    // The address is read back from the built request, so the test applies to the value that would
    // be sent. An empty one ends here with no request and no banner.
    const ParentRequest request = ParentApi::forgotPassword(email);
    if (request.body->value(QStringLiteral("email")).toString().isEmpty())
        co_return;
    const QPointer<ParentController> self(this);
    setLoading(true);
    QString message;
    try {
        const QJsonObject reply = co_await sendUnauthorized(request);
        // The service's own text is preferred; a missing or non-string message falls back to the
        // built-in one.
        const QJsonValue text = reply.value(QStringLiteral("message"));
        message = text.isString() ? text.toString() : MacText::t(QStringLiteral("login.reset_sent"));
    } catch (const APIError &error) {
        message = error.errorDescription();
    }
    if (!self)
        co_return;
    setBanner(message);
    setLoading(false);
}

QCoro::Task<ParentController::Registration> ParentController::registerWithEmail(QString familyName, QString displayName,
                                                                                QString email, QString password)
{
    const QPointer<ParentController> self(this);
    setLoading(true);
    Registration outcome;
    try {
        const QJsonObject reply = co_await sendUnauthorized(
            ParentApi::registerAccount(familyName, displayName, email, password, installId()));
        if (!self)
            co_return outcome;
        // Only a JSON true counts. With false, a missing key or the string "true", the reply is
        // treated as a sign-in and must hold a session, or acceptSession() throws.
        if (reply.value(QStringLiteral("requiresVerification")) == QJsonValue(true)) {
            outcome.requiresVerification = true;
        } else {
            acceptSession(reply, true);
            outcome.signedIn = true;
        }
    } catch (const APIError &error) {
        // The failure goes into the returned outcome, with signedIn left unset, and the banner is
        // not used for it.
        outcome.error = error.code == u"CHILD_DEVICE_LOCKED" ? MacText::t(QStringLiteral("login.device_locked"))
                                                             : error.errorDescription();
    }
    if (self)
        setLoading(false);
    co_return outcome;
}

QCoro::Task<QString> ParentController::resendVerificationEmail(QString email)
{
    const ParentRequest request = ParentApi::resendVerification(email);
    if (request.body->value(QStringLiteral("email")).toString().isEmpty())
        co_return MacText::t(QStringLiteral("login.enter_email"));
    // Success and failure both come back as text to show, so the caller cannot tell them apart by
    // type. The loading flag is cleared only if the console still exists.
    const QPointer<ParentController> self(this);
    setLoading(true);
    QString message;
    try {
        co_await sendUnauthorized(request);
        message = MacText::t(QStringLiteral("register.resent"));
    } catch (const APIError &error) {
        message = error.errorDescription();
    }
    if (self)
        setLoading(false);
    co_return message;
}
