/*
 * Checks a parent's PIN and resets it through the service. verifyParentPin() turns the service's
 * reply into a ServerResult and lets ParentGateDecision::decide() weigh it with the verifiers
 * stored on this computer; resetParentPin() reports failure by throwing. Both save the verifiers
 * from a successful reply only while the family is still the one that asked.
 */
#include "childcontroller.h"

#include "base/diag.h"
#include "server/boundpinverifiers.h"
#include "server/familypinverifier.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {

namespace Gate = ParentGateDecision::Gate;
namespace Server = ParentGateDecision::Server;

// The outcome as the diagnostic log writes it.
QString logText(const ParentGateDecision::Outcome &outcome)
{
    // One overload for each outcome: a new alternative without its own stops the build at
    // std::visit.
    struct Visitor
    {
        QString operator()(const Gate::Error &error) const
        {
            return QStringLiteral("error(\"%1\")").arg(error.text);
        }
        QString operator()(const Gate::Verified &) const { return QStringLiteral("verified"); }
        QString operator()(const Gate::WrongPin &) const { return QStringLiteral("wrongPin"); }
        QString operator()(const Gate::TooManyAttempts &) const { return QStringLiteral("tooManyAttempts"); }
        QString operator()(const Gate::NeedsPinSetup &) const { return QStringLiteral("needsPinSetup"); }
        QString operator()(const Gate::OfflineNoVerifier &) const { return QStringLiteral("offlineNoVerifier"); }
    };
    return std::visit(Visitor{}, outcome);
}

} // namespace

QCoro::Task<ParentGateDecision::Outcome> ChildController::verifyParentPin(QString typed)
{
    // A malformed PIN ends here, before the service is asked and without counting as an offline
    // failure.
    const QString pin = typed.trimmed();
    if (!FamilyPinVerifier::isValidFormat(pin))
        co_return Gate::WrongPin{};
    if (!hasCredentials())
        co_return ParentGateDecision::decide(pin, Server::Offline{}, {});

    QPointer self(this);
    const QString family = m_familyId;
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().verifyPin(credentials(), pin));
    // A body means success, an error is judged by its status and code, and a reply with neither
    // counts as offline.
    const ParentGateDecision::ServerResult result =
        reply.body    ? ParentGateDecision::ServerResult(Server::Ok{})
        : reply.error ? ParentGateDecision::serverResult(reply.error->status, reply.error->code)
                      : ParentGateDecision::ServerResult(Server::Offline{});
    // With the controller gone no member may be touched, so the decision is made without
    // verifiers.
    if (!self)
        co_return ParentGateDecision::decide(pin, result, {});

    // A reply for an identity that has ended meanwhile is not kept.
    if (reply.body && m_familyId == family)
        m_pinVerifiers.save(*reply.body);

    // This outcome stands only when the service is offline and the attempts are locked; then even
    // the right PIN is refused. An answer from the service is decided despite the lock.
    ParentGateDecision::Outcome outcome = Gate::TooManyAttempts{};
    const bool offline = std::holds_alternative<Server::Offline>(result);
    if (!offline || !m_offlinePinAttempts.isLocked()) {
        // Read after the save above, so verifiers that came with this reply already count.
        const QStringList verifiers = BoundPinVerifiers::usable(m_pinVerifiers.stored(), m_familyId, m_deviceId);
        outcome = ParentGateDecision::decide(pin, result, verifiers);
        // Only wrong PINs judged offline are counted here; a verified one, online or offline,
        // clears the count.
        if (offline && std::holds_alternative<Gate::WrongPin>(outcome))
            m_offlinePinAttempts.recordFailure();
    }
    if (std::holds_alternative<Gate::Verified>(outcome))
        m_offlinePinAttempts.reset();

    Diag::log(QStringLiteral("PARENT_PIN"), logText(outcome));
    co_return outcome;
}

QCoro::Task<> ChildController::resetParentPin(QString email, QString password, QString newPin)
{
    if (!hasCredentials())
        throw APIError{0, QStringLiteral("NOT_MANAGED"), MacText::t(QStringLiteral("gate.need_network"))};

    QPointer self(this);
    const QString family = m_familyId;
    const QJsonObject body = DeviceAPI::pinResetBody(email, password, newPin);
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().resetPin(credentials(), body));
    // Thrown before the controller is checked, as it needs only the local reply: the awaiting
    // caller learns of the failure either way.
    if (!reply.body)
        throw reply.error.value_or(APIError::offline());
    if (!self)
        co_return;
    if (m_familyId == family)
        m_pinVerifiers.save(*reply.body);
    Diag::log(QStringLiteral("PARENT_PIN_RESET"), QStringLiteral("đặt lại PIN bằng email/mật khẩu trên máy"));
}
