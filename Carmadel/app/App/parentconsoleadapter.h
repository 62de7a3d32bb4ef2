/*
 * Declares the console screens' view of the parent controller. Reads and small setters are written
 * inline and go to the controller each time, so nothing is cached and nothing can fall out of
 * step. Work that may have to wait is declared as QCoro tasks and defined in the source file. The
 * controller's full header is included because the inline bodies call it, and a forward
 * declaration would not do.
 */
#pragma once

#include "Ports/parentconsole.h"

#include "Parent/parentcontroller.h"

// The console controller seen through the screens' interface.
class ParentConsoleAdapter final : public ParentConsole
{
    Q_OBJECT

public:
    explicit ParentConsoleAdapter(ParentController &controller, QObject *parent = nullptr);

    // The getters return by value, so a list a screen holds is a snapshot: it does not follow
    // later changes and must be read again after stateChanged.
    bool signedIn() const override { return m_controller.signedIn(); }
    QString familyName() const override { return m_controller.familyName(); }
    QString displayName() const override { return m_controller.displayName(); }
    QList<FamilyDevice> devices() const override { return m_controller.devices(); }
    QList<ExtraTimeRequest> requests() const override { return m_controller.requests(); }
    QList<CommandHistoryItem> history() const override { return m_controller.history(); }
    RealtimeClient::Status connection() const override { return m_controller.connection(); }
    bool loading() const override { return m_controller.loading(); }
    std::optional<QString> banner() const override { return m_controller.banner(); }
    void setBanner(const std::optional<QString> &banner) override { m_controller.setBanner(banner); }
    Date now() const override { return m_controller.now(); }
    // Unlike the reads around it, this one is not const, so it cannot be called through a const
    // console.
    QString installId() override { return m_controller.installId(); }
    QString deviceName(const QString &deviceId) const override { return m_controller.deviceName(deviceId); }
    bool rememberSession() const override { return m_controller.rememberSession(); }
    void setRememberSession(bool remember) override { m_controller.setRememberSession(remember); }
    bool selfAuthorized() const override { return m_controller.selfAuthorized(); }
    // The length is in seconds and is passed on without a range check.
    void authorizeSelf(double seconds) override { m_controller.authorizeSelf(seconds); }
    void noteExtraAdded(const QString &deviceId) override { m_controller.noteExtraAdded(deviceId); }
    bool extraAddedRecently(const QString &deviceId) const override
    {
        return m_controller.extraAddedRecently(deviceId);
    }

    // Arguments of the tasks are values and not references, so that they stay valid while a task
    // is suspended, even if the caller's own strings are gone.
    QCoro::Task<> loginWithEmail(QString email, QString password) override;
    QCoro::Task<> forgotPassword(QString email) override;
    QCoro::Task<> respond(ExtraTimeRequest request, bool approve, std::optional<qint64> minutes) override;
    QCoro::Task<Registration> registerWithEmail(QString familyName, QString displayName, QString email,
                                                QString password) override;
    QCoro::Task<QString> resendVerificationEmail(QString email) override;
    QCoro::Task<> send(QString type, QString deviceId, QJsonObject payload) override;
    QCoro::Task<> renameDevice(QString deviceId, QString name) override;
    QCoro::Task<> deleteDevice(QString deviceId) override;
    QCoro::Task<bool> pairDevice(QString code, QString name) override;
    QCoro::Task<PolicySave> savePolicy(QString deviceId, DevicePolicy base, QList<ScheduleRule> rules) override;
    QCoro::Task<std::optional<ManagedAppsInfo>> loadApps(QString deviceId) override;
    QCoro::Task<DevicePolicy> loadPolicy(QString deviceId) override;
    QCoro::Task<bool> verifyUserPin(QString pin) override;
    QCoro::Task<bool> fetchUserPinStatus() override;
    QCoro::Task<> saveUserPin(QString currentPin, QString newPin) override;
    QCoro::Task<> resetUserPin(QString password, QString newPin) override;
    QCoro::Task<QList<SignedInSession>> loadSessions() override;
    QCoro::Task<> revoke(std::optional<QString> sessionId, std::optional<QString> password) override;

private:
    // Not owned: the controller must outlive this object and any task started through it.
    ParentController &m_controller;
};
