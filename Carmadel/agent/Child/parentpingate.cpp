/*
 * Checks a typed parent PIN and sets a new one. Both operations read the identity before calling
 * the service; its reply renews the stored verifiers only while the same family is still in place.
 * A check turns the service's answer, or the lack of one, into a single outcome, and only the
 * offline path relies on the stored verifiers being matched under a limit on attempts. The gate
 * may be destroyed while a call is out, so members are touched afterwards only once a QPointer
 * shows it still exists.
 */
#include "parentpingate.h"

#include "devicesession.h"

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
    struct Visitor
    {
        QString operator()(const Gate::Error &error) const { return QStringLiteral("error(\"%1\")").arg(error.text); }
        QString operator()(const Gate::Verified &) const { return QStringLiteral("verified"); }
        QString operator()(const Gate::WrongPin &) const { return QStringLiteral("wrongPin"); }
        QString operator()(const Gate::TooManyAttempts &) const { return QStringLiteral("tooManyAttempts"); }
        QString operator()(const Gate::NeedsPinSetup &) const { return QStringLiteral("needsPinSetup"); }
        QString operator()(const Gate::OfflineNoVerifier &) const { return QStringLiteral("offlineNoVerifier"); }
    };
    return std::visit(Visitor{}, outcome);
}

} // namespace

ParentPinGate::ParentPinGate(DeviceSession &session, Platform::Settings &settings, const Clock &clock, Hooks hooks,
                             QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_hooks(std::move(hooks))
    , m_verifiers(settings)
    , m_offlineAttempts(settings, clock)
{
}

QCoro::Task<ParentGateDecision::Outcome> ParentPinGate::verify(QString typed)
{
    // Trimmed first, so that spaces around the PIN do not make it malformed. A malformed one ends
    // here as wrong, with no call made and no offline failure recorded.
    const QString pin = typed.trimmed();
    if (!FamilyPinVerifier::isValidFormat(pin))
        co_return Gate::WrongPin{};
    const Identity asking = m_hooks.identity();
    // With no family there is nobody to ask and no verifier to match, so this is decided as
    // offline with an empty list.
    if (asking.familyId.isEmpty())
        co_return ParentGateDecision::decide(pin, Server::Offline{}, {});

    QPointer self(this);
    // Without the secret (a keychain still locked) the service is not asked:
    // the PIN is checked offline against the stored verifiers.
    DeviceSession::Reply reply;
    if (asking.managed())
        reply = co_await DeviceSession::settled(m_session.api().verifyPin(asking.device, pin));
    // A body means the PIN was accepted, and an error is classified by its status and code.
    // Neither is present when no call was made, which counts as offline.
    const ParentGateDecision::ServerResult result = reply.body ? ParentGateDecision::ServerResult(Server::Ok{})
        : reply.error ? ParentGateDecision::serverResult(reply.error->status, reply.error->code)
                      : ParentGateDecision::ServerResult(Server::Offline{});
    // The gate is gone: the answer is decided from locals alone, without verifiers, log or attempt
    // count.
    if (!self)
        co_return ParentGateDecision::decide(pin, result, {});
    if (reply.body)
        keepVerifiers(*reply.body, asking.familyId);

    // This stands only when the check is offline and locked; an answer from the service is decided
    // even during the lock.
    ParentGateDecision::Outcome outcome = Gate::TooManyAttempts{};
    const bool offline = std::holds_alternative<Server::Offline>(result);
    if (!offline || !m_offlineAttempts.isLocked()) {
        // Read again because the identity may have changed during the call: the verifiers must fit
        // the present family and device.
        const Identity now = m_hooks.identity();
        const QStringList verifiers = BoundPinVerifiers::usable(m_verifiers.stored(), now.familyId, now.device.id);
        outcome = ParentGateDecision::decide(pin, result, verifiers);
        // Only wrong PINs judged offline are counted here; one the service refused is not.
        if (offline && std::holds_alternative<Gate::WrongPin>(outcome))
            m_offlineAttempts.recordFailure();
    }
    // A correct PIN clears the count whichever way it was checked.
    if (std::holds_alternative<Gate::Verified>(outcome))
        m_offlineAttempts.reset();

    Diag::log(QStringLiteral("PARENT_PIN"), logText(outcome));
    co_return outcome;
}

QCoro::Task<> ParentPinGate::reset(QString email, QString password, QString newPin)
{
    const Identity asking = m_hooks.identity();
    if (!asking.managed())
        throw APIError{0, QStringLiteral("NOT_MANAGED"), MacText::t(QStringLiteral("gate.need_network"))};

    QPointer self(this);
    const QJsonObject body = DeviceAPI::pinResetBody(email, password, newPin);
    const DeviceSession::Reply reply = co_await DeviceSession::settled(m_session.api().resetPin(asking.device, body));
    // A reply with neither body nor error is thrown as offline, so the caller sees success only
    // when a body came.
    if (!reply.body)
        throw reply.error.value_or(APIError::offline());
    // The service has already taken the new PIN; without the gate there is just no place to keep
    // the verifiers.
    if (!self)
        co_return;
    keepVerifiers(*reply.body, asking.familyId);
    Diag::log(QStringLiteral("PARENT_PIN_RESET"), QStringLiteral("đặt lại PIN bằng email/mật khẩu trên máy"));
}

void ParentPinGate::keepVerifiers(const QJsonObject &reply, const QString &familyId)
{
    // A reply for an identity that has ended meanwhile is not kept.
    if (m_hooks.identity().familyId == familyId)
        m_verifiers.save(reply);
}
