// The family's parent PIN: check, status, change and reset, and the check of
// the family account that a reset from the PIN gate starts with.

#include "parentcontroller.h"

#include "parentsession.h"

#include "Platform/settings.h"
#include "base/settingskeys.h"
#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {

// A 2xx reply that lacks the value the caller needs.
APIError unreadableReply()
{
    return APIError{200, std::nullopt,
                    MacText::t(QStringLiteral("err.server_status"), {{QStringLiteral("a"), QStringLiteral("200")}})};
}

} // namespace

QCoro::Task<bool> ParentController::verifyUserPin(QString pin)
{
    const QJsonObject reply = co_await call(ParentApi::verifyPin(pin));
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    if (!ok.isBool())
        throw unreadableReply();
    co_return ok.toBool();
}

QCoro::Task<bool> ParentController::fetchUserPinStatus()
{
    const QJsonObject reply = co_await call(ParentApi::pinStatus());
    const QJsonValue hasPin = reply.value(QStringLiteral("hasPin"));
    if (!hasPin.isBool())
        throw unreadableReply();
    co_return hasPin.toBool();
}

QCoro::Task<> ParentController::saveUserPin(std::optional<QString> currentPin, QString newPin)
{
    co_await call(ParentApi::savePin(currentPin, newPin));
}

QCoro::Task<> ParentController::resetUserPin(QString password, QString newPin)
{
    const QPointer<ParentController> self(this);
    std::optional<APIError> failure;
    try {
        co_await call(ParentApi::resetPin(password, newPin));
    } catch (const APIError &error) {
        failure = error;
    }
    // A session made on a managed computer for this reset ends with it.
    if (self && self->m_pinResetEpoch == self->m_session->epoch())
        logout();
    if (self)
        m_pinResetEpoch.reset();
    if (failure)
        throw *failure;
}

QCoro::Task<> ParentController::verifyFamilyAccount(QString email, QString password)
{
    const QPointer<ParentController> self(this);
    const QString knownFamily = m_settings.string(SettingsKeys::parentFamilyId).value_or(QString());
    const QJsonObject reply = co_await sendUnauthorized(ParentApi::login(email, password, installId()));
    if (!self)
        co_return;
    const QString familyId
        = reply.value(QStringLiteral("user")).toObject().value(QStringLiteral("familyId")).toString();
    if (knownFamily.isEmpty() || knownFamily != familyId) {
        // The account is fine but not this computer's: its new session ends.
        if (const std::optional<SessionReply> session = SessionReply::fromJson(reply))
            signOutAtService(session->accessToken);
        throw APIError{401, QStringLiteral("OTHER_FAMILY"), MacText::t(QStringLiteral("gate.bad_credentials"))};
    }
    acceptSession(reply, false);
    if (managedHere())
        m_pinResetEpoch = m_session->epoch();
}
