/*
 * Declares the gate's way into the running application. The model and the updater are held as
 * changeable references because gate actions act on them, while the child agent is const and only
 * read. All three must outlive this object.
 */
#pragma once

#include "Ports/gatebackend.h"

class AppModel;
class ChildController;
class Updater;

// The gate of the running application.
class GateBackendAdapter final : public GateBackend
{
public:
    GateBackendAdapter(AppModel &app, const ChildController &child, Updater &updater);

    QCoro::Task<ParentGateDecision::Outcome> verifyPin(QString pin) override;
    QCoro::Task<> resetPin(QString email, QString password, QString newPin) override;
    QCoro::Task<CommandResult> runCommand(QString type, QJsonObject payload, QString pin) override;
    void opened(const QString &pin) override;
    QCoro::Task<std::optional<QString>> goHome() override;
    void close() override;
    void quit() override;
    void checkForUpdate() override;
    bool extraTimeRunning() const override;

private:
    AppModel &m_app;
    const ChildController &m_child;
    Updater &m_updater;
};
