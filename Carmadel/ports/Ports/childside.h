#pragma once

#include "server/parentgatedecision.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the application model asks of the child agent. The child agent
// (ChildController) implements it; tests plug in a recorder.
class ChildSide : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The outcome of a command run on this computer.
    struct CommandResult
    {
        QString state;
        QString detail;
        bool operator==(const CommandResult &) const = default;
    };
    // What became of one local report.
    enum class ReportResult {
        sent,
        // Not delivered for a passing reason; the caller keeps it queued.
        keepForRetry,
        // Refused for good; it is dropped.
        rejected,
    };

    // Identity, as loaded. A stored pairing makes the computer a child one,
    // whether or not the keychain that holds its secret can be read yet.
    virtual bool isPaired() const = 0;
    virtual QString familyId() const = 0;
    virtual bool selfEnrolled() const = 0;
    // The agent enforces with a paired identity or in solo mode.
    virtual bool isActive() const = 0;
    virtual bool isSolo() const = 0;

    // Lifecycle.
    virtual void loadIdentityForParent() = 0;
    // The keychain was read at start-up, perhaps after the agent started:
    // it takes the secrets found without undoing what it started meanwhile.
    virtual void keychainRead() = 0;
    virtual void loadStoredIdentity() = 0;
    virtual void installSystemObservers() = 0;
    virtual void requestNotificationPermission() = 0;
    virtual void enterActive() = 0;
    virtual void beginPairing() = 0;
    virtual void startSolo() = 0;
    virtual void suspendEnforcement() = 0;
    virtual void forgetForModeChange() = 0;
    virtual void stop() = 0;
    virtual void setUIVisible(bool visible) = 0;
    virtual void dropLocalizedNotes() = 0;
    virtual void adoptSelfEnrollment(const QString &deviceId, const QString &familyId, const QString &secret,
                                     const QString &name)
        = 0;

    // Behind the parent gate. selfUnpair and resetParentPin throw APIError.
    virtual QCoro::Task<> selfUnpair(QString pin, std::optional<QString> parentToken) = 0;
    virtual QCoro::Task<CommandResult> executeLocal(QString type, QJsonObject payload, std::optional<QString> commandId)
        = 0;
    virtual QCoro::Task<ParentGateDecision::Outcome> verifyParentPin(QString pin) = 0;
    virtual QCoro::Task<> resetParentPin(QString email, QString password, QString newPin) = 0;
    virtual QCoro::Task<> flushPendingReports(QString pin) = 0;
    virtual QCoro::Task<ReportResult> postLocalReport(QJsonObject report, QString pin) = 0;
    virtual QList<QJsonObject> pendingReports() const = 0;
    virtual void setPendingReports(const QList<QJsonObject> &reports) = 0;

Q_SIGNALS:
    void phaseChanged();
    // A pairing was confirmed or an identity was forgotten.
    void pairedStateChanged();
    // A forgotten identity that does not lead back to the pairing screen.
    void managedIdentityRemoved();
    void selfEnrolledChanged();
    // The status item shows what changed.
    void statusNeedsRefresh();
};
