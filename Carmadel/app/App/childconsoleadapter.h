#pragma once

#include "Ports/childconsole.h"
#include "Ports/gatebackend.h"
#include "Ports/pickeragent.h"

class AppModel;
class ChildController;
class Updater;

// The child agent and the application model seen through the child screens'
// interface.
class ChildConsoleAdapter final : public ChildConsole
{
    Q_OBJECT

public:
    ChildConsoleAdapter(AppModel &app, ChildController &child, QObject *parent = nullptr);

    Status status() const override;
    void askExtraTime(int minutes) override;
    void beginPairing() override;
    void chooseChild() override;
    void chooseParent() override;
    bool isManagedDevice() const override;
    void changeModeAuthorized() override;
    void openParentMenu() override;

private:
    AppModel &m_app;
    ChildController &m_child;
};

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

// The child agent of this computer as the limited-apps picker uses it.
class PickerAgentAdapter final : public PickerAgent
{
public:
    explicit PickerAgentAdapter(ChildController &child);

    ChildState state() const override;
    QCoro::Task<QList<Platform::InstalledApp>> installedApps() override;
    QCoro::Task<bool> process(IncomingCommand command) override;

private:
    ChildController &m_child;
};
