/*
 * Applies commands to the child state, whether they arrive from outside or are built here by
 * executeLocal, and sends acknowledgements and queued local reports to the service. process stores
 * the changed state and runs evaluate before it first waits; the follow-up, the acknowledgement
 * and the heartbeat come after that, in this order. Reports go through flushPendingReports, which
 * lets one run over the queue happen at a time and hands each report to postLocalReport.
 * Coroutines that touch members after a wait hold a QPointer and test it first, because the
 * controller may be gone by then.
 */
#include "childcontroller.h"

#include "childshellhooks.h"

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

// Shortens an id for the log; an id of eight characters or fewer comes back whole.
QString shortId(const QString &commandId)
{
    return commandId.right(8);
}
}

QCoro::Task<ChildController::CommandResult> ChildController::process(IncomingCommand command, QString source)
{
    QPointer self(this);
    Diag::log(QStringLiteral("CMD_RECEIVED"),
              QStringLiteral("%1 #%2 qua %3").arg(command.type, shortId(command.commandId), source));

    // Nothing below suspends until the follow-up, so one command can never
    // be applied twice by two roads at once.
    ChildState changed = m_stateModel->state();
    const Date now = currentTime();
    // The command works on a copy, so observers see one finished change through store. The fourth
    // argument is the same moment on the server's clock: with an offset of 5 s, local 100 is
    // passed as 105.
    const CommandOutcome outcome
        = CommandProcessor::apply(command, changed, now, now + m_session->serverOffset(), m_clock.calendar());
    m_stateModel->store(changed);

    if (!outcome.duplicate) {
        // Raised for this one call only. evaluate is a plain function and not a task, so the flag
        // is not left raised across a wait.
        m_suppressGenericLockNotice = true;
        evaluate();
        m_suppressGenericLockNotice = false;
    }

    CommandResult result{outcome.state, outcome.detail};
    if (!outcome.duplicate && outcome.state == applied) {
        // APPLIED is checked against the real effect, at a fresh time: a lock that leaves a
        // non-locking reason turns into FAILED, and so does unlockAll while a locking reason still
        // holds. The check reads the local copy, so changes evaluate made to the stored state do
        // not show here.
        const bool limited = ChildState::isLocking(changed.reason(currentTime(), m_clock.calendar()));
        if (mustLeaveLimited(command.type) && !limited)
            result = {failed, QStringLiteral("macOS: trạng thái sau khi áp dụng chưa ở chế độ giới hạn")};
        else if (mustLeaveFree(command.type) && limited)
            result = {failed, QStringLiteral("macOS: máy vẫn đang giới hạn sau khi mở")};
    }

    // Tests result and not outcome, so a grant that the check above turned into FAILED leaves the
    // note and the pending mark alone.
    if (command.type == CommandType::grantExtraTime && result.state == applied) {
        setExtraTimeNote(std::nullopt);
        setExtraPending(false);
    }
    if (command.type == CommandType::updateAppPolicy)
        launch(submitPermissionCheck());

    // The prefix alone decides what counts as local. An id passed to executeLocal without it is
    // notified and acknowledged like any other command.
    const bool local = command.commandId.startsWith(localPrefix);
    if (!outcome.duplicate && result.state == applied && !local) {
        if (const auto notice = ParentActionNotice::make(command, changed, currentTime())) {
            setLastParentAction(notice->title);
            // The command id keeps the notices of two commands apart, so the later one does not
            // replace the earlier.
            notify(notice->title, notice->body, QStringLiteral("parent-") + command.commandId);
            m_shell.showToast(notice->title, notice->body);
        }
    }

    switch (outcome.effect) {
    case CommandSideEffect::refreshPolicy:
        co_await syncPolicy();
        break;
    case CommandSideEffect::uploadInventory:
        co_await uploadInventoryIfNeeded(true);
        break;
    case CommandSideEffect::none:
    // Needs no work of its own, because a heartbeat closes each command below anyway.
    case CommandSideEffect::sendHeartbeat:
        break;
    }
    if (!self)
        co_return result;

    Diag::log(outcome.duplicate ? QStringLiteral("CMD_DUPLICATE") : QStringLiteral("CMD_RESULT"),
              QStringLiteral("%1 #%2 -> %3").arg(command.type, shortId(command.commandId), result.state));
    if (!local) {
        co_await sendAck(command.commandId, result.state, result.detail);
        if (!self)
            co_return result;
    }
    co_await sendHeartbeat();
    co_return result;
}

QCoro::Task<ChildController::CommandResult> ChildController::executeLocal(QString type, QJsonObject payload,
                                                                          std::optional<QString> commandId)
{
    IncomingCommand command;
    // A generated id is the prefix and a 36-character upper-case UUID, which is how process later
    // knows the command as local.
    command.commandId =
        commandId.value_or(localPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    command.type = type;
    command.payload = payload;
    command.createdAtEpoch = 0;
    command.ttlSeconds = 900;
    co_return co_await process(command, QStringLiteral("tại máy"));
}

QCoro::Task<> ChildController::sendAck(QString commandId, QString state, QString detail)
{
    if (m_isSolo || !hasCredentials())
        co_return;
    QPointer self(this);
    const QJsonObject body = DeviceAPI::acknowledgementBody(commandId, m_identity->deviceId(), state, detail);
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().acknowledge(credentials(), body));
    if (!self)
        co_return;
    if (reply.body) {
        m_session->noteAccepted();
        co_return;
    }
    // The server no longer knows the command, or has its result already.
    if (reply.error && reply.error->status != 404 && reply.error->status != 409)
        m_session->noteResponse(*reply.error);
}

QCoro::Task<ChildController::ReportResult> ChildController::postLocalReport(QJsonObject report, QString pin)
{
    QPointer self(this);
    const ServiceReply reply = co_await DeviceSession::settled(
        m_session->api().localReport(credentials(), DeviceAPI::localReportBody(report, pin)));
    if (reply.body) {
        if (self)
            m_session->noteAccepted();
        co_return ReportResult::sent;
    }
    if (!reply.error)
        co_return ReportResult::keepForRetry;
    const APIError &error = *reply.error;
    // No answer (status 0), a server failure or a locked PIN may pass, so the report stays queued
    // and the session is not told. A 503 is kept, for example, while a 403 with another code is
    // noted and rejected.
    if (error.status == 0 || error.status >= 500 || error.code == QStringLiteral("PIN_LOCKED"))
        co_return ReportResult::keepForRetry;
    if (self)
        m_session->noteResponse(error);
    co_return ReportResult::rejected;
}

QCoro::Task<> ChildController::flushPendingReports(QString pin)
{
    if (!hasCredentials() || m_isSolo)
        co_return;
    // A flush asked for while one runs is folded into it: the running one
    // goes over the queue once more, with the latest PIN.
    if (m_flushingReports) {
        m_flushAgainWith = pin;
        co_return;
    }
    QPointer self(this);
    m_flushingReports = true;
    // exchange empties the slot as it reads it, so the loop ends once a pass brought no new call.
    // Calls with PIN B and then C during one pass lead to a single further pass, with C.
    for (std::optional<QString> next = pin; next; next = std::exchange(m_flushAgainWith, std::nullopt)) {
        co_await flushQueuedReports(*next);
        if (!self)
            co_return;
    }
    m_flushingReports = false;
    Q_EMIT pendingReportsFlushed();
}

QCoro::Task<> ChildController::flushQueuedReports(QString pin)
{
    QPointer self(this);
    const QString family = m_identity->familyId();
    // The pass walks a copy, since the queue may change during the waits; reports added meanwhile
    // are left for a later pass.
    const QList<QJsonObject> snapshot = m_reportQueue.reports();
    QList<QJsonObject> handled;
    for (const QJsonObject &report : snapshot) {
        const ReportResult result = co_await postLocalReport(report, pin);
        if (!self)
            co_return;
        // A report refused because the identity ended is gone with the queue.
        if (m_identity->familyId() != family || !hasCredentials())
            co_return;
        // Stopping here keeps the order. If A is sent, B must wait and C follows, only A is
        // removed; rejected reports count as handled and go too.
        if (result == ReportResult::keepForRetry)
            break;
        handled.append(report);
    }
    m_reportQueue.remove(handled);
}

QList<QJsonObject> ChildController::pendingReports() const
{
    return m_reportQueue.reports();
}

void ChildController::setPendingReports(const QList<QJsonObject> &reports)
{
    m_reportQueue.store(reports);
}
