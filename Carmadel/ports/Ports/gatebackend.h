#pragma once

#include "server/parentgatedecision.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the parent PIN gate sheet asks of the application: the model's gate
// operations, closing the gate, quitting, the update check and whether extra
// time is running on this computer.
class GateBackend
{
public:
    // The result of a command run behind the gate.
    struct CommandResult
    {
        QString state;
        QString detail;
        // The family's history will show the command.
        bool historySaved = false;
        bool operator==(const CommandResult &) const = default;
    };

    virtual ~GateBackend() = default;

    virtual QCoro::Task<ParentGateDecision::Outcome> verifyPin(QString pin) = 0;
    // Throws APIError.
    virtual QCoro::Task<> resetPin(QString email, QString password, QString newPin) = 0;
    virtual QCoro::Task<CommandResult> runCommand(QString type, QJsonObject payload, QString pin) = 0;
    // The gate opened with this PIN.
    virtual void opened(const QString &pin) = 0;
    // An error text, or nothing when the parent side is shown.
    virtual QCoro::Task<std::optional<QString>> goHome() = 0;
    virtual void close() = 0;
    // Closes the gate and quits with the parent's consent.
    virtual void quit() = 0;
    // Closes the gate and starts the check the user asked for.
    virtual void checkForUpdate() = 0;
    // Granted extra time has not ended yet.
    virtual bool extraTimeRunning() const = 0;
};
