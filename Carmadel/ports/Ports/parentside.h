#pragma once

#include "childside.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the application model asks of the parent console. The parent console
// controller implements it; tests plug in a recorder.
class ParentSide : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    enum class SessionCheck { valid, rejected, unreachable };

    // What selfEnroll() gives: the identity this computer was enrolled with.
    struct Enrollment
    {
        QString deviceId;
        QString familyId;
        QString secret;
        QString name;
    };

    // An access token is held.
    virtual bool hasSession() const = 0;
    // The console's sync is running.
    virtual bool signedIn() const = 0;
    virtual std::optional<QString> accessToken() const = 0;
    // The console's one message line; the model clears it on a change of language.
    virtual void setBanner(std::optional<QString> banner) = 0;

    // A session is kept in the keychain across launches; without it the
    // launch's restore finds none.
    virtual bool rememberSession() const = 0;
    virtual void restoreSessionOnLaunch() = 0;
    virtual void start() = 0;
    virtual void pauseSync() = 0;
    virtual void logout() = 0;
    virtual void setUIVisible(bool visible) = 0;
    // The application became active again: a signed-in console reloads its
    // lists, at most every few seconds.
    virtual void applicationBecameActive() = 0;
    // Never throws.
    virtual QCoro::Task<SessionCheck> checkSession(std::optional<QString> familyId) = 0;
    // Throw APIError.
    virtual QCoro::Task<Enrollment> selfEnroll() = 0;
    virtual QCoro::Task<> verifyFamilyAccount(QString email, QString password) = 0;
    virtual QCoro::Task<> resetUserPin(QString password, QString newPin) = 0;
    // True when the service accepts the PIN, false when it answers that the
    // PIN is not the parent's; throws APIError when the call fails.
    virtual QCoro::Task<bool> verifyUserPin(QString pin) = 0;

    // Set once by the model. Runs a command on this very computer when the
    // console targets it.
    std::function<QCoro::Task<ChildSide::CommandResult>(QString type, QJsonObject payload)> localExecutor;
    // Whether this computer holds a child identity.
    std::function<bool()> thisDeviceManaged;

Q_SIGNALS:
    void hasSessionChanged();
    void signedInChanged();
    // The status item shows what changed (the requests after each load).
    void statusNeedsRefresh();
};
