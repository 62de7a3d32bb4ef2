#pragma once

#include "Ports/gatebackend.h"
#include "server/parentgatedecision.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class ChildSide;
class ParentSide;

// What a parent does behind the PIN gate on this computer: checks the PIN,
// resets a forgotten one, runs a command here and reports it to the family's
// history, and sends the reports an earlier failure left queued. Asks the
// child agent when this computer holds a child identity, the parent's
// account otherwise.
class ParentGate
{
public:
    using CommandResult = GateBackend::CommandResult;

    ParentGate(ChildSide &child, ParentSide &parent);

    // Never fails: every failure is an outcome.
    QCoro::Task<ParentGateDecision::Outcome> verifyPin(QString pin);
    // Throws the first failure (APIError).
    QCoro::Task<> resetPin(QString email, QString password, QString newPin);
    // Never fails; a failed report only clears historySaved.
    QCoro::Task<CommandResult> runCommand(QString type, QJsonObject payload, QString pin);
    // Starts sending the queued reports with the PIN that opened the gate.
    void opened(const QString &pin);

    // The report of a command run here: "commandId", "type", "payload" and
    // "localResult" ("state", "enforcementDetails", and "failureReason" when
    // it was not applied).
    static QJsonObject localReport(const QString &commandId, const QString &type, const QJsonObject &payload,
                                   const QString &state, const QString &detail);
    // "local_" and a new UUID in upper case.
    static QString newLocalCommandId();

private:
    QCoro::Task<ParentGateDecision::Outcome> verifyWithParentAccount(QString pin);

    ChildSide &m_child;
    ParentSide &m_parent;
};
