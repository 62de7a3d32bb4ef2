#pragma once

#include "server/apiclient.h"
#include "server/parentapi.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ParentTokenStore;

// The parent's session: the two tokens in memory, their keychain copies
// (ParentTokenStore), and the one road for requests with the parent's
// authority. A 401 that concerns the token renews the access token once
// through the refresh token and repeats the request once; any other 401 (a
// wrong PIN or password) is the caller's. One renewal runs at a time: every
// caller that meets a 401 meanwhile waits for it, so a service that rotates
// refresh tokens never sees the same one twice.
//
// Every change of session (accepted, restored, cleared) starts a new epoch. A
// request keeps the epoch it was sent in: a 401 that comes back in a later one
// ends it without renewing, and a renewal that ends in a later one changes
// nothing. Only the session held now is ever renewed.
class ParentSession : public QObject
{
    Q_OBJECT

public:
    ParentSession(APIClient &api, ParentTokenStore &tokens, QObject *parent = nullptr);
    ~ParentSession() override;

    const std::optional<QString> &accessToken() const { return m_accessToken; }
    bool hasSession() const { return m_accessToken.has_value(); }
    quint64 epoch() const { return m_epoch; }

    // Sends the request with the bearer token (see the class comment).
    // Throws APIError: 401 "Not signed in" without a session, before any
    // request.
    QCoro::Task<QJsonObject> call(ParentRequest request);
    // Renews the access token of the session held now; false when it could
    // not. A confirmed revocation emits revoked() first.
    QCoro::Task<bool> refreshTokens();

    // Keeps the tokens of a new session.
    void accept(const SessionReply &reply);
    // The keychain accounts of the session, which the composition root loads
    // before the console restores it.
    static QStringList keychainAccounts();
    // Keeps a remembered session; true when one was restored.
    bool restore();
    void setRemember(bool remember);
    // Drops the session here and in the keychain; the token that was held,
    // for the service's sign-out.
    std::optional<QString> clear();

Q_SIGNALS:
    // The access token came, changed or went.
    void tokenChanged();
    // The service confirmed that the login was revoked while renewing it;
    // `replaced` when it was ended by a sign-in elsewhere.
    void revoked(bool replaced);

private:
    QCoro::Task<bool> renew(QString refreshToken);

    APIClient &m_api;
    ParentTokenStore &m_tokens;
    std::optional<QString> m_accessToken;
    // Held exactly while the access token is.
    std::optional<QString> m_refreshToken;
    quint64 m_epoch = 0;
    std::shared_ptr<QCoro::Task<bool>> m_renewal;
    quint64 m_renewalEpoch = 0;
};
