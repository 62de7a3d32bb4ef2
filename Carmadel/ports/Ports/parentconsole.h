#pragma once

#include "parentrecords.h"

#include "base/date.h"
#include "rules/commandhistoryitem.h"
#include "rules/extratimerequest.h"
#include "rules/familydevice.h"
#include "rules/managedappsinfo.h"
#include "rules/schedulerule.h"
#include "rules/signedinsession.h"
#include "server/realtimeclient.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What the parent screens use of the parent console: its published state and
// the operations they start. The console controller stands behind it in the
// application; tests plug in fakes that hold their completions.
//
// The state signals are split so that the once-a-second clock redraws only
// the countdowns, never whole screens.
class ParentConsole : public QObject
{
    Q_OBJECT

public:
    using Registration = ParentRecords::Registration;
    using DevicePolicy = ParentRecords::DevicePolicy;
    using PolicySave = ParentRecords::PolicySave;

    using QObject::QObject;

    virtual bool signedIn() const = 0;
    virtual QString familyName() const = 0;
    virtual QString displayName() const = 0;
    virtual QList<FamilyDevice> devices() const = 0;
    virtual QList<ExtraTimeRequest> requests() const = 0;
    virtual QList<CommandHistoryItem> history() const = 0;
    virtual RealtimeClient::Status connection() const = 0;
    virtual bool loading() const = 0;
    virtual std::optional<QString> banner() const = 0;
    virtual void setBanner(const std::optional<QString> &banner) = 0;
    // The display clock: moves once a second while the console is seen.
    virtual Date now() const = 0;
    // This computer's device id.
    virtual QString installId() = 0;
    // A device's name, or the generic device word for an unknown id.
    virtual QString deviceName(const QString &deviceId) const = 0;
    virtual bool rememberSession() const = 0;
    virtual void setRememberSession(bool remember) = 0;
    // Commands to this computer need no new PIN check while this is true.
    virtual bool selfAuthorized() const = 0;
    virtual void authorizeSelf(double seconds) = 0;
    // Extra time granted to a device from this console, now.
    virtual void noteExtraAdded(const QString &deviceId) = 0;
    // Whether this console granted extra time to the device a short while
    // ago: the take-back buttons are offered then.
    virtual bool extraAddedRecently(const QString &deviceId) const = 0;

    // Report in the banner.
    virtual QCoro::Task<> loginWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<> forgotPassword(QString email) = 0;
    virtual QCoro::Task<> respond(ExtraTimeRequest request, bool approve, std::optional<qint64> minutes) = 0;
    virtual QCoro::Task<> send(QString type, QString deviceId, QJsonObject payload) = 0;
    virtual QCoro::Task<> renameDevice(QString deviceId, QString name) = 0;
    virtual QCoro::Task<> deleteDevice(QString deviceId) = 0;
    virtual QCoro::Task<bool> pairDevice(QString code, QString name) = 0;
    virtual QCoro::Task<PolicySave> savePolicy(QString deviceId, DevicePolicy base, QList<ScheduleRule> rules) = 0;
    // Nothing on any failure.
    virtual QCoro::Task<std::optional<ManagedAppsInfo>> loadApps(QString deviceId) = 0;
    // Return their outcome and leave the banner alone.
    virtual QCoro::Task<Registration> registerWithEmail(QString familyName, QString displayName, QString email,
                                                        QString password)
        = 0;
    virtual QCoro::Task<QString> resendVerificationEmail(QString email) = 0;
    // These throw APIError.
    virtual QCoro::Task<DevicePolicy> loadPolicy(QString deviceId) = 0;
    virtual QCoro::Task<bool> verifyUserPin(QString pin) = 0;
    virtual QCoro::Task<bool> fetchUserPinStatus() = 0;
    virtual QCoro::Task<> saveUserPin(QString currentPin, QString newPin) = 0;
    virtual QCoro::Task<> resetUserPin(QString password, QString newPin) = 0;
    virtual QCoro::Task<QList<SignedInSession>> loadSessions() = 0;
    virtual QCoro::Task<> revoke(std::optional<QString> sessionId, std::optional<QString> password) = 0;

Q_SIGNALS:
    // The family, its lists, the session or the link changed.
    void stateChanged();
    void loadingChanged();
    void bannerChanged();
    void nowChanged();
};
