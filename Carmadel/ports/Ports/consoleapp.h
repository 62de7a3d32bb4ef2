#pragma once

#include "pickeragent.h"

#include "base/date.h"
#include "rules/approute.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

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

    // This computer's child side.
    virtual bool childHasCredentials() const = 0;
    // The lock this computer's own agent applies at `at`, while it holds a
    // child identity.
    virtual std::optional<QString> localLockState(Date at) const = 0;
    virtual void unpairLocally() = 0;
    virtual std::optional<QString> managedFamilyName() const = 0;
    // Throws APIError; the model is unchanged by a failed call.
    virtual QCoro::Task<> leaveFamilyAuthorized(QString pin) = 0;
    // This computer's child agent as the editor of its limited apps uses
    // it; null where there is none to offer.
    virtual std::unique_ptr<PickerAgent> localPickerAgent() = 0;

Q_SIGNALS:
    void changed();
};
