/*
 * Declares the bridge between the ChildSide interface and the child agent's controller. State
 * reads and plain commands return at once, while calls that may have to wait return a QCoro task
 * for the caller to await. The object keeps no state of its own, only references to the controller
 * and the settings, so both must outlive it.
 */
#pragma once

#include "Ports/childside.h"

// A declaration is enough here, since the class holds only a reference; the source file includes
// the full type.
class ChildController;

namespace Platform {
class Settings;
}

// The child agent as the application model sees it.
class ChildControllerSide final : public ChildSide
{
    Q_OBJECT
public:
    ChildControllerSide(ChildController &controller, Platform::Settings &settings, QObject *parent = nullptr);

    bool isPaired() const override;
    QString familyId() const override;
    bool selfEnrolled() const override;
    bool isActive() const override;
    bool isSolo() const override;

    void loadIdentityForParent() override;
    void keychainRead() override;
    void loadStoredIdentity() override;
    void installSystemObservers() override;
    void requestNotificationPermission() override;
    void enterActive() override;
    void beginPairing() override;
    void startSolo() override;
    void suspendEnforcement() override;
    void forgetForModeChange() override;
    void stop() override;
    void setUIVisible(bool visible) override;
    void dropLocalizedNotes() override;
    void adoptSelfEnrollment(const QString &deviceId, const QString &familyId, const QString &secret,
                             const QString &name) override;

    QCoro::Task<> selfUnpair(QString pin, std::optional<QString> parentToken) override;
    QCoro::Task<CommandResult> executeLocal(QString type, QJsonObject payload,
                                            std::optional<QString> commandId) override;
    QCoro::Task<ParentGateDecision::Outcome> verifyParentPin(QString pin) override;
    QCoro::Task<> resetParentPin(QString email, QString password, QString newPin) override;
    QCoro::Task<> flushPendingReports(QString pin) override;
    QCoro::Task<ReportResult> postLocalReport(QJsonObject report, QString pin) override;
    QList<QJsonObject> pendingReports() const override;
    void setPendingReports(const QList<QJsonObject> &reports) override;

private:
    ChildController &m_controller;
    // Read only by familyId(); the other calls go to the controller.
    Platform::Settings &m_settings;
};
