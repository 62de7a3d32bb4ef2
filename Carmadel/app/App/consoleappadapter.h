/*
 * Declares the ConsoleApp interface's link to the running model and the child agent. It holds
 * three references and no copies of their values, so a read gives what the model or agent reports
 * at that moment, and all three objects must outlive it.
 */
#pragma once

#include "Ports/consoleapp.h"

class AppModel;
class Clock;
class ChildController;

// The application model seen through the screens' interface.
class ConsoleAppAdapter final : public ConsoleApp
{
    Q_OBJECT

public:
    ConsoleAppAdapter(AppModel &model, ChildController &child, const Clock &clock, QObject *parent = nullptr);

    AppRoute::Input routeInput() const override;
    bool welcomeRequested() const override;
    bool isManagedDevice() const override;
    void setSettingsRequested(bool requested) override;
    void reconcile() override;
    void changeModeAuthorized() override;
    void logout() override;
    QString language() const override;
    void setLanguage(const QString &choice) override;
    QCoro::Task<> addThisDevice() override;
    bool childHasCredentials() const override;
    std::optional<QString> localLockState(Date at) const override;
    void unpairLocally() override;
    std::optional<QString> managedFamilyName() const override;
    QCoro::Task<> leaveFamilyAuthorized(QString pin) override;
    std::unique_ptr<PickerAgent> localPickerAgent() override;

private:
    AppModel &m_model;
    ChildController &m_child;
    // Used for its calendar alone, when the lock state is worked out.
    const Clock &m_clock;
};
