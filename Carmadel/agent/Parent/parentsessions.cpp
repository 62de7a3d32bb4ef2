// The parent account's signed-in sessions: list, end one or all others, and
// the password check that ending one may need.

#include "parentcontroller.h"

#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QJsonArray>

// Lists the account's sessions, leaving out entries that cannot be read, and ends one of them or
// all the others; request errors go to the caller.
QCoro::Task<QList<SignedInSession>> ParentController::loadSessions()
{
    const QJsonObject reply = co_await call(ParentApi::sessions());
    QList<SignedInSession> sessions;
    const QJsonArray entries = reply.value(QStringLiteral("sessions")).toArray();
    for (const QJsonValue &entry : entries) {
        if (std::optional<SignedInSession> session = SignedInSession::fromJson(entry.toObject()))
            sessions.append(*session);
    }
    co_return sessions;
}

QCoro::Task<> ParentController::revoke(std::optional<QString> sessionId, std::optional<QString> password)
{
    // A rejected password throws here, so nothing is revoked.
    if (password)
        co_await reauthenticate(*password);
    // No id means all other sessions, so a caller that wants to end just one must pass its id.
    if (!sessionId) {
        co_await call(ParentApi::revokeOtherSessions());
        co_return;
    }
    const std::optional<ParentRequest> request = ParentApi::revokeSession(*sessionId);
    // No request could be built for this id: status 0 marks an error that never reached the
    // service.
    if (!request)
        throw APIError{0, std::nullopt,
                       MacText::t(QStringLiteral("err.server_status"), {{QStringLiteral("a"), QStringLiteral("0")}})};
    co_await call(*request);
}

QCoro::Task<> ParentController::reauthenticate(QString password)
{
    co_await call(ParentApi::reauthenticate(password));
}
