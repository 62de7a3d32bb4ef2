/*
 * Routes each parent action behind the PIN to one of two sides: the child side while this computer
 * is paired, the parent's account otherwise. Checking and resetting a PIN follow that split, but a
 * command runs through the child side in both cases. Reports of commands then go to the family's
 * history, and one that cannot be sent now joins a queue held by the child side, which is flushed
 * when the gate opens or before the next report.
 */
#include "parentgate.h"

#include "Ports/childside.h"
#include "Ports/parentside.h"

#include "server/apierror.h"
#include "server/familypinverifier.h"

#include <QUuid>

using namespace ParentGateDecision;

ParentGate::ParentGate(ChildSide &child, ParentSide &parent)
    : m_child(child)
    , m_parent(parent)
{
}

QString ParentGate::newLocalCommandId()
{
    return QStringLiteral("local_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject ParentGate::localReport(const QString &commandId, const QString &type, const QJsonObject &payload,
                                    const QString &state, const QString &detail)
{
    // The detail appears twice for a command that was not applied: as enforcementDetails and again
    // as failureReason.
    QJsonObject result{{QStringLiteral("state"), state}, {QStringLiteral("enforcementDetails"), detail}};
    if (state != QLatin1String("APPLIED"))
        result.insert(QStringLiteral("failureReason"), detail);
    return {{QStringLiteral("commandId"), commandId},
            {QStringLiteral("type"), type},
            {QStringLiteral("payload"), payload},
            {QStringLiteral("localResult"), result}};
}

QCoro::Task<Outcome> ParentGate::verifyPin(QString pin)
{
    if (m_child.isPaired())
        co_return co_await m_child.verifyParentPin(std::move(pin));
    co_return co_await verifyWithParentAccount(std::move(pin));
}

QCoro::Task<Outcome> ParentGate::verifyWithParentAccount(QString pin)
{
    const QString trimmed = pin.trimmed();
    // The format is checked before the session, so a malformed PIN is answered as wrong without a
    // request, even when nobody is signed in.
    if (!FamilyPinVerifier::isValidFormat(trimmed))
        co_return Gate::WrongPin{};
    if (!m_parent.hasSession())
        co_return Gate::NeedsPinSetup{};
    std::optional<APIError> failure;
    try {
        // The service answering that the PIN is not the parent's is a wrong
        // PIN, not a lost connection.
        co_return (co_await m_parent.verifyUserPin(trimmed)) ? Outcome(Gate::Verified{}) : Outcome(Gate::WrongPin{});
    } catch (const APIError &error) {
        failure = error;
    } catch (...) {
        // Anything thrown other than an APIError carries no status to judge, so it counts as being
        // offline.
        co_return Gate::OfflineNoVerifier{};
    }
    co_return decide(trimmed, serverResult(failure->status, failure->code), {});
}

QCoro::Task<> ParentGate::resetPin(QString email, QString password, QString newPin)
{
    if (m_child.isPaired()) {
        co_await m_child.resetParentPin(std::move(email), std::move(password), std::move(newPin));
        co_return;
    }
    // The account is checked first; if that throws, the reset is never reached and the PIN stays
    // as it was. The password is copied here because the second call still needs it.
    co_await m_parent.verifyFamilyAccount(std::move(email), password);
    co_await m_parent.resetUserPin(std::move(password), std::move(newPin));
}

QCoro::Task<ParentGate::CommandResult> ParentGate::runCommand(QString type, QJsonObject payload, QString pin)
{
    const QString commandId = newLocalCommandId();
    // The command runs before any reporting, so its state and detail are returned whatever becomes
    // of the report.
    const ChildSide::CommandResult executed = co_await m_child.executeLocal(type, payload, commandId);
    CommandResult result{executed.state, executed.detail, false};
    if (!m_child.isPaired()) {
        // No family history to keep.
        result.historySaved = true;
        co_return result;
    }
    // Without a PIN, or on a solo child, nothing is sent or queued, and historySaved stays false.
    if (pin.isEmpty() || m_child.isSolo())
        co_return result;

    const QJsonObject report = localReport(commandId, type, payload, executed.state, executed.detail);
    // Older queued reports go out before the new one.
    co_await m_child.flushPendingReports(pin);
    // Awaited apart from the switch: gcc 12 destroys a task awaited in a
    // switch condition while it still runs.
    const ChildSide::ReportResult posted = co_await m_child.postLocalReport(report, pin);
    switch (posted) {
    case ChildSide::ReportResult::sent:
        result.historySaved = true;
        break;
    case ChildSide::ReportResult::keepForRetry: {
        // The queue is read only after both awaits, so that the list written back starts from what
        // the flush left in it.
        QList<QJsonObject> queued = m_child.pendingReports();
        queued.append(report);
        m_child.setPendingReports(queued);
        break;
    }
    // A rejected report is dropped, not queued, and historySaved stays false.
    case ChildSide::ReportResult::rejected:
        break;
    }
    co_return result;
}

void ParentGate::opened(const QString &pin)
{
    if (!m_child.isPaired() || pin.isEmpty())
        return;
    // The PIN is a parameter, not a capture, because the lambda object is gone after this
    // statement while the coroutine's own copies live on. The child is held by reference and must
    // outlive the sending, which the caller does not wait for.
    [](ChildSide &child, QString enteredPin) -> QCoro::Task<> {
        co_await child.flushPendingReports(std::move(enteredPin));
    }(m_child, pin);
}
