/*
 * Applies commands to the child's state, whether they come from the family service or are made on
 * this computer, and reports what became of them. Both kinds take the same path through process():
 * the stored state is changed and enforced without suspending, the claimed result is checked
 * against the new state, the family is told, and then follow-up work, acknowledgement and
 * heartbeat are awaited in that order. The prefix of the command id tells local commands apart.
 * Reports written on this computer are passed on to the report sender and its queue.
 */
#include "childcontroller.h"

#include "Ports/childshellhooks.h"
#include "localreportsender.h"

#include "base/calendar.h"
#include "base/clock.h"
#include "base/diag.h"
#include "rules/commandprocessor.h"
#include "rules/commandtype.h"
#include "rules/parentactionnotice.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QUuid>

#include <chrono>

namespace {
const QString applied = QStringLiteral("APPLIED");
const QString failed = QStringLiteral("FAILED");
const QString localPrefix = QStringLiteral("local_");

// Commands whose applied result must leave the computer limited, and those
// that must leave it free.
bool mustLeaveLimited(const QString &type)
{
    return CommandType::isLock(type) || type == CommandType::restoreRestrictions;
}
bool mustLeaveFree(const QString &type)
{
    return type == CommandType::unlockAll || type == CommandType::grantExtraTime;
}

// Enough to match log lines of one command: "local_1234ABCD" is logged as "1234ABCD".
QString shortId(const QString &commandId)
{
    return commandId.right(8);
}
}

QCoro::Task<ChildSide::CommandResult> ChildController::process(IncomingCommand command, QString source)
{
    QPointer self(this);
    Diag::log(QStringLiteral("CMD_RECEIVED"),
              QStringLiteral("%1 #%2 qua %3").arg(command.type, shortId(command.commandId), source));

    // Nothing below suspends until the follow-up, so one command can never
    // be applied twice by two roads at once.
    ChildState changed = m_stateModel->state();
    const Date now = currentTime();
    // The processor gets the time twice, by this computer's clock and shifted by the server
    // offset, because a command from the service carries times set by the server's clock.
    const CommandOutcome outcome
        = CommandProcessor::apply(command, changed, now, now + m_session->serverOffset(), m_clock.calendar());
    // Stored before enforcement is evaluated below, because enforcement reads the state model and
    // not this local copy.
    m_stateModel->store(changed);

    if (!outcome.duplicate) {
        m_enforcement->evaluateQuietly();
    }

    CommandResult result{outcome.state, outcome.detail};
    // An applied command must also have had its effect. If an unlock was applied but another
    // reason still locks the computer, the result turns into FAILED, and that is what the
    // acknowledgement carries and what suppresses the notice below.
    if (!outcome.duplicate && outcome.state == applied) {
        const bool limited = ChildState::isLocking(changed.reason(currentTime(), m_clock.calendar()));
        if (mustLeaveLimited(command.type) && !limited)
            result = {failed, QStringLiteral("macOS: trạng thái sau khi áp dụng chưa ở chế độ giới hạn")};
        else if (mustLeaveFree(command.type) && limited)
            result = {failed, QStringLiteral("macOS: máy vẫn đang giới hạn sau khi mở")};
    }

    if (command.type == CommandType::grantExtraTime && result.state == applied) {
        m_published->setExtraTimeNote(std::nullopt);
        extraTimeAnswered();
    }
    // Launched whatever the outcome, so a duplicate or failed policy update also triggers the
    // permission check.
    if (command.type == CommandType::updateAppPolicy)
        launch(submitPermissionCheck());

    const bool local = command.commandId.startsWith(localPrefix);
    // The notice is for a parent's action from afar. Duplicates would repeat it, failures would
    // announce something untrue, and for a local command the person is already at the computer.
    if (!outcome.duplicate && result.state == applied && !local) {
        if (const auto notice = ParentActionNotice::make(command, changed, currentTime())) {
            m_published->setLastParentAction(notice->title, ParentActionNotice::tellsLimited(command));
            notify(notice->title, notice->body, QStringLiteral("parent-") + command.commandId);
            m_shell.showToast(notice->title, notice->body);
        }
    }

    // Only these two effects are awaited here. A requested heartbeat needs no case of its own,
    // since one is sent at the end of the method in any case.
    switch (outcome.effect) {
    case CommandSideEffect::refreshPolicy:
        co_await syncPolicy();
        break;
    case CommandSideEffect::uploadInventory:
        co_await uploadInventoryIfNeeded(true);
        break;
    case CommandSideEffect::none:
    case CommandSideEffect::sendHeartbeat:
        break;
    }
    if (!self)
        co_return result;

    Diag::log(outcome.duplicate ? QStringLiteral("CMD_DUPLICATE") : QStringLiteral("CMD_RESULT"),
              QStringLiteral("%1 #%2 -> %3").arg(command.type, shortId(command.commandId), result.state));
    // The service never issued a local id, so there is nothing to acknowledge.
    if (!local) {
        co_await sendAck(command.commandId, result.state, result.detail);
        if (!self)
            co_return result;
    }
    co_await sendHeartbeat();
    co_return result;
}

QCoro::Task<ChildSide::CommandResult> ChildController::executeLocal(QString type, QJsonObject payload,
                                                                    std::optional<QString> commandId)
{
    IncomingCommand command;
    // A generated id looks like "local_" followed by an upper-case UUID. An id given by the caller
    // without that prefix makes process() treat the command as the service's: it is acknowledged
    // and may show a notice.
    command.commandId = commandId.value_or(localPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    command.type = type;
    command.payload = payload;
    command.createdAtEpoch = 0;
    command.ttlSeconds = 900;
    co_return co_await process(command, QStringLiteral("tại máy"));
}

QCoro::Task<> ChildController::sendAck(QString commandId, QString state, QString detail)
{
    if (isSolo() || !hasCredentials())
        co_return;
    QPointer self(this);
    const QJsonObject body = DeviceAPI::acknowledgementBody(commandId, m_identity->deviceId(), state, detail);
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().acknowledge(credentials(), body));
    if (!self)
        co_return;
    // A reply with a body means the service accepted this device's credentials, which the session
    // records.
    if (reply.body) {
        m_session->noteAccepted();
        co_return;
    }
    // The server no longer knows the command, or has its result already.
    if (reply.error && reply.error->status != 404 && reply.error->status != 409)
        m_session->noteResponse(*reply.error);
}

QCoro::Task<ChildSide::ReportResult> ChildController::postLocalReport(QJsonObject report, QString pin)
{
    co_return co_await m_reports->post(std::move(report), std::move(pin));
}

QCoro::Task<> ChildController::flushPendingReports(QString pin)
{
    co_await m_reports->flush(std::move(pin));
}

QList<QJsonObject> ChildController::pendingReports() const
{
    return m_reports->queue().reports();
}

void ChildController::setPendingReports(const QList<QJsonObject> &reports)
{
    m_reports->queue().store(reports);
}
