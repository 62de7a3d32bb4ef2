#pragma once

#include "rules/approute.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class AppModel;

// What the parent screens use of the application model: the facts the
// sign-in screen routes by, the way back out, signing out, the language and
// lending this computer.
class ConsoleApp : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual AppRoute::Input routeInput() const = 0;
    virtual bool welcomeRequested() const = 0;
    virtual bool isManagedDevice() const = 0;
    virtual void setSettingsRequested(bool requested) = 0;
    virtual void reconcile() = 0;
    virtual void changeModeAuthorized() = 0;
    virtual void logout() = 0;
    // "system" or a language's raw value.
    virtual QString language() const = 0;
    virtual void setLanguage(const QString &choice) = 0;
    // Throws APIError.
    virtual QCoro::Task<> addThisDevice() = 0;

Q_SIGNALS:
    void changed();
};

// The application model seen through the screens' interface.
class ModelConsoleApp final : public ConsoleApp
{
    Q_OBJECT

public:
    explicit ModelConsoleApp(AppModel &model, QObject *parent = nullptr);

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

private:
    AppModel &m_model;
};
