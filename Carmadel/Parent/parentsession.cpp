/*
 * Holds the parent's access and refresh tokens, sends requests with them and renews them when the
 * server answers 401. call() tries the current token, waits on refreshTokens() if it was rejected,
 * and then tries once more; refreshTokens() lets its callers share one renew(). accept(),
 * restore() and clear() change the session and raise m_epoch, so a renewal begun under the earlier
 * session drops its result. Tokens are written to the keychain only while remembers() is true.
 */
#include "parentsession.h"

#include "Child/keychainwriter.h"

#include "Platform/securestore.h"
#include "Platform/settings.h"
#include "base/settingskeys.h"
#include "rules/sessionpolicy.h"
#include "texts/mactext.h"


namespace {

// Whether a revocation was caused by a sign-in on another device. The code
// decides where it says so; older services only say it in their message.
bool replacedByNewLogin(const APIError &error)
{
    if (error.code == u"TOKEN_EXPIRED")
        return false;
    // Looks for the Vietnamese words for "another device", case included; a message in another
    // language answers false.
    return error.message.contains(QStringLiteral("thiết bị khác"));
}

} // namespace

ParentSession::ParentSession(APIClient &api, Platform::Settings &settings, Platform::SecureStore &store,
                             QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_settings(settings)
    , m_store(store)
    , m_keychain(new KeychainWriter(store, this))
{
}

ParentSession::~ParentSession() = default;

QStringList ParentSession::keychainAccounts()
{
    return {SettingsKeys::accessTokenAccount, SettingsKeys::refreshTokenAccount};
}

QCoro::Task<QJsonObject> ParentSession::call(ParentRequest request)
{
    if (!m_accessToken)
        throw APIError{401, std::nullopt, MacText::t(QStringLiteral("menu.not_signed_in"))};
    const QPointer<ParentSession> self(this);
    const APIClient::Auth first = APIClient::Auth::bearer(*m_accessToken);
    std::optional<APIError> rejected;
    try {
        QJsonObject reply = co_await m_api.request(request.method, request.path, request.query, request.body, first, {});
        co_return reply;
    } catch (const APIError &error) {
        if (error.status != 401)
            throw;
        // co_await is not allowed inside a catch handler, so the error is kept and the renewal
        // starts after the block.
        rejected = error;
    }
    const bool renewed = co_await refreshTokens();
    // When the renewal brings no token, the caller gets the code and message of the first
    // rejection, not the renewal's own error.
    if (!self || !renewed || !self->m_accessToken)
        throw APIError{401, rejected->code, rejected->message};
    // Built anew because first still carries the rejected token. This attempt has no catch: a
    // second 401 reaches the caller and starts no further renewal.
    const APIClient::Auth second = APIClient::Auth::bearer(*m_accessToken);
    QJsonObject reply = co_await m_api.request(request.method, request.path, request.query, request.body, second, {});
    co_return reply;
}

QCoro::Task<bool> ParentSession::refreshTokens()
{
    if (!m_renewal) {
        // The token in memory wins; the stored one serves when memory holds none.
        const std::optional<QString> token =
            m_refreshToken ? m_refreshToken : m_store.get(SettingsKeys::refreshTokenAccount);
        if (!token)
            co_return false;
        m_renewal = std::make_shared<QCoro::Task<bool>>(renew(*token));
    }
    // Every caller awaits the one renewal in flight; it ends with its
    // request's own time limit.
    const std::shared_ptr<QCoro::Task<bool>> renewal = m_renewal;
    const QPointer<ParentSession> self(this);
    const bool renewed = co_await *renewal;
    // Waiters resume one after another: the first clears the slot, and a later one must not clear
    // a newer renewal started meanwhile.
    if (self && self->m_renewal == renewal)
        self->m_renewal.reset();
    co_return renewed;
}

QCoro::Task<bool> ParentSession::renew(QString refreshToken)
{
    const QPointer<ParentSession> self(this);
    // If m_epoch is 4 here and clear() makes it 5 during the request, the outcome is ignored: no
    // token is taken over and revoked() is not emitted.
    const quint64 epoch = m_epoch;
    const ParentRequest request = ParentApi::refresh(refreshToken);
    std::optional<APIError> failure;
    QJsonObject reply;
    try {
        reply = co_await m_api.request(request.method, request.path, request.query, request.body,
                                       APIClient::Auth::none(), {});
    } catch (const APIError &error) {
        failure = error;
    }
    if (!self || self->m_epoch != epoch)
        co_return false;
    if (failure) {
        // Only a confirmed revocation is announced; another failure just returns false. The tokens
        // are not touched here in either case.
        if (SessionPolicy::isConfirmedRevocation(failure->status, failure->code))
            Q_EMIT revoked(replacedByNewLogin(*failure));
        co_return false;
    }
    const std::optional<RefreshReply> tokens = RefreshReply::fromJson(reply);
    if (!tokens)
        co_return false;
    m_accessToken = tokens->accessToken;
    // A reply without a refresh token keeps the one already held, in memory and, through
    // storeTokens(), in the keychain.
    if (tokens->refreshToken)
        m_refreshToken = tokens->refreshToken;
    if (remembers())
        storeTokens(tokens->accessToken, tokens->refreshToken);
    Q_EMIT tokenChanged();
    co_return true;
}

void ParentSession::accept(const SessionReply &reply)
{
    ++m_epoch;
    m_accessToken = reply.accessToken;
    m_refreshToken = reply.refreshToken;
    if (remembers())
        storeTokens(reply.accessToken, reply.refreshToken);
    else
        deleteTokens();
    Q_EMIT tokenChanged();
}

bool ParentSession::restore()
{
    m_settings.remove(SettingsKeys::legacyRememberMe);
    m_settings.remove(SettingsKeys::legacyRememberedEmail);
    ++m_epoch;
    const bool bothStored = m_store.get(SettingsKeys::accessTokenAccount) && m_store.get(SettingsKeys::refreshTokenAccount);
    if (!remembers()) {
        deleteTokens();
        return false;
    }
    if (!bothStored)
        return false;
    m_accessToken = m_store.get(SettingsKeys::accessTokenAccount);
    m_refreshToken = m_store.get(SettingsKeys::refreshTokenAccount);
    Q_EMIT tokenChanged();
    return true;
}

void ParentSession::setRemember(bool remember)
{
    m_settings.setBoolean(SettingsKeys::rememberSession, remember);
    if (!remember) {
        deleteTokens();
        return;
    }
    // Turning remembering on in the middle of a session saves the tokens already held, so no new
    // sign-in is needed.
    const std::optional<QString> refresh = m_refreshToken ? m_refreshToken : m_store.get(SettingsKeys::refreshTokenAccount);
    if (m_accessToken && refresh && remembers())
        storeTokens(*m_accessToken, refresh);
}

std::optional<QString> ParentSession::clear()
{
    ++m_epoch;
    // Takes the access token out and keeps it for the caller; tokenChanged() follows only if there
    // was one.
    std::optional<QString> dropped = std::exchange(m_accessToken, std::nullopt);
    m_refreshToken.reset();
    deleteTokens();
    if (dropped)
        Q_EMIT tokenChanged();
    return dropped;
}

bool ParentSession::remembers() const
{
    return m_settings.boolean(SettingsKeys::rememberSession) && keychainAllowed();
}

void ParentSession::storeTokens(const QString &access, const std::optional<QString> &refresh)
{
    m_keychain->write(SettingsKeys::accessTokenAccount, access);
    if (refresh)
        m_keychain->write(SettingsKeys::refreshTokenAccount, refresh);
}

void ParentSession::deleteTokens()
{
    m_keychain->write(SettingsKeys::accessTokenAccount, std::nullopt);
    m_keychain->write(SettingsKeys::refreshTokenAccount, std::nullopt);
}

