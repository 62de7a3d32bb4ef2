/*
 * Sends the parent's requests and keeps the tokens they need. call uses the access token in memory
 * and, when the service rejects it, awaits refreshTokens, which shares one renew among its
 * callers. accept, restore and clear each raise m_epoch; code that resumes after an await compares
 * it with the value it started with before touching the tokens. tokenChanged tells listeners after
 * the members and the keychain copies have been dealt with.
 */
#include "parentsession.h"

#include "parenttokenstore.h"

#include "base/settingskeys.h"
#include "rules/sessionpolicy.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {

// Whether a revocation was caused by a sign-in on another device. The code
// decides where it says so; older services only say it in their message.
bool replacedByNewLogin(const APIError &error)
{
    if (error.code == u"TOKEN_EXPIRED")
        return false;
    // This matches the service's wording, so a message phrased differently counts as not replaced.
    return error.message.contains(QStringLiteral("thiết bị khác"));
}

} // namespace

ParentSession::ParentSession(APIClient &api, ParentTokenStore &tokens, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_tokens(tokens)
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
    const quint64 epoch = m_epoch;
    const APIClient::Auth first = APIClient::Auth::bearer(*m_accessToken);
    std::optional<APIError> rejected;
    try {
        QJsonObject reply
            = co_await m_api.request(request.method, request.path, request.query, request.body, first, {});
        co_return reply;
    } catch (const APIError &error) {
        if (!SessionPolicy::rejectsToken(error.status, error.code))
            throw;
        // Kept for use after the handler, because C++ does not allow co_await inside a catch
        // block.
        rejected = error;
    }
    // The session that sent the request ended meanwhile: its request ends
    // here, never repeated under a session that came later.
    if (!self || self->m_epoch != epoch)
        throw *rejected;
    const bool renewed = co_await self->refreshTokens();
    // The wait may have outlived the object or its session, or the renewal may have failed. The
    // caller then gets a 401 with the code and message of the first rejection.
    if (!self || !renewed || self->m_epoch != epoch || !self->m_accessToken)
        throw APIError{401, rejected->code, rejected->message};
    // Built from the member again, since renew has replaced the token. An error from this second
    // request goes straight to the caller, so there is no renewal loop.
    const APIClient::Auth second = APIClient::Auth::bearer(*m_accessToken);
    QJsonObject reply = co_await m_api.request(request.method, request.path, request.query, request.body, second, {});
    co_return reply;
}

QCoro::Task<bool> ParentSession::refreshTokens()
{
    // The refresh token lives with the session held now; a cleared session
    // has none, whatever the keychain may still hold.
    if (!m_refreshToken)
        co_return false;
    // A renewal begun for an earlier session is not shared. If one started in epoch 4 and a
    // sign-in made it 5, a caller now starts its own with the new refresh token.
    if (!m_renewal || m_renewalEpoch != m_epoch) {
        m_renewal = std::make_shared<QCoro::Task<bool>>(renew(*m_refreshToken));
        m_renewalEpoch = m_epoch;
    }
    // Every caller awaits the one renewal in flight; it ends with its
    // request's own time limit.
    const std::shared_ptr<QCoro::Task<bool>> renewal = m_renewal;
    const QPointer<ParentSession> self(this);
    const bool renewed = co_await *renewal;
    // Only the renewal awaited here is cleared; a later session may have put its own in this place
    // meanwhile.
    if (self && self->m_renewal == renewal)
        self->m_renewal.reset();
    co_return renewed;
}

QCoro::Task<bool> ParentSession::renew(QString refreshToken)
{
    const QPointer<ParentSession> self(this);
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
    // The reply belongs to a session that is over. Using it would overwrite the tokens of the one
    // that followed, or bring back a cleared one.
    if (!self || self->m_epoch != epoch)
        co_return false;
    if (failure) {
        // Other failures keep both tokens, so a later request can try the renewal again.
        if (SessionPolicy::isConfirmedRevocation(failure->status, failure->code))
            Q_EMIT revoked(replacedByNewLogin(*failure));
        co_return false;
    }
    const std::optional<RefreshReply> tokens = RefreshReply::fromJson(reply);
    if (!tokens)
        co_return false;
    m_accessToken = tokens->accessToken;
    // A reply without a refresh token means the old one stays in use, in memory and in the store
    // alike.
    if (tokens->refreshToken)
        m_refreshToken = tokens->refreshToken;
    if (m_tokens.remembers())
        m_tokens.store(tokens->accessToken, tokens->refreshToken);
    Q_EMIT tokenChanged();
    co_return true;
}

void ParentSession::accept(const SessionReply &reply)
{
    ++m_epoch;
    m_accessToken = reply.accessToken;
    m_refreshToken = reply.refreshToken;
    // When the session is not to be remembered, copies left by an earlier one are erased, so the
    // next launch cannot restore them.
    if (m_tokens.remembers())
        m_tokens.store(reply.accessToken, reply.refreshToken);
    else
        m_tokens.erase();
    Q_EMIT tokenChanged();
}

bool ParentSession::restore()
{
    ++m_epoch;
    const std::optional<ParentTokenStore::Pair> stored = m_tokens.restore();
    if (!stored)
        return false;
    m_accessToken = stored->access;
    m_refreshToken = stored->refresh;
    Q_EMIT tokenChanged();
    return true;
}

void ParentSession::setRemember(bool remember)
{
    m_tokens.setRemember(remember);
    // Turning the choice on during a session stores the held pair at once. remembers is asked
    // again because this computer may not be allowed to keep tokens.
    if (remember && m_accessToken && m_tokens.remembers())
        m_tokens.store(*m_accessToken, m_refreshToken);
}

std::optional<QString> ParentSession::clear()
{
    ++m_epoch;
    // Moved out before the members are emptied, so the caller can still sign this token out at the
    // service. With no token held, nothing is emitted.
    std::optional<QString> dropped = std::exchange(m_accessToken, std::nullopt);
    m_refreshToken.reset();
    m_tokens.erase();
    if (dropped)
        Q_EMIT tokenChanged();
    return dropped;
}
