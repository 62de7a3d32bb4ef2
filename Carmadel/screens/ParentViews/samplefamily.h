/*
 * Stands in for the console and the application model with fixed answers, so the parent screens
 * can be shown without a server. Getters return what the constructor stored, and most operations
 * finish at once with an empty or negative result. What can change from outside is the signed-in
 * flag, the banner, the set of devices given extra time, and whether the child agent has
 * credentials.
 */
#pragma once

#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"

#include <QSet>

// A signed-in sample family for pictures of the parent screens: three
// devices, two waiting requests, some activity, a break schedule and two
// signed-in sessions. Every operation does nothing; the banner shows what
// it is given.
class SampleConsole final : public ParentConsole
{
    Q_OBJECT

public:
    // Fills the lists once; no method here changes devices, requests or history later.
    explicit SampleConsole(QObject *parent = nullptr);

    bool signedIn() const override { return m_signedIn; }
    void setSignedIn(bool signedIn);
    QString familyName() const override;
    QString displayName() const override;
    QList<FamilyDevice> devices() const override { return m_devices; }
    QList<ExtraTimeRequest> requests() const override { return m_requests; }
    QList<CommandHistoryItem> history() const override { return m_history; }
    // Together with loading() below, this keeps the screens in their settled state: connected,
    // with nothing under way.
    RealtimeClient::Status connection() const override { return RealtimeClient::Status::connected; }
    bool loading() const override { return false; }
    std::optional<QString> banner() const override { return m_banner; }
    void setBanner(const std::optional<QString> &banner) override;
    // Screens that measure ages against this get the same result on every run, as the sample's
    // times are set relative to it.
    Date now() const override { return m_now; }
    QString installId() override;
    QString deviceName(const QString &deviceId) const override;
    bool rememberSession() const override { return true; }
    void setRememberSession(bool) override {}
    bool selfAuthorized() const override { return true; }
    // Nothing to record, since selfAuthorized() is true from the start.
    void authorizeSelf(double) override {}
    // The sample's clock stands still: a grant stays recent.
    void noteExtraAdded(const QString &deviceId) override { m_extraAdded.insert(deviceId); }
    // Ids are added but not removed, so a device once noted stays recent for the life of this
    // object. Noting it twice changes nothing, as it is a set.
    bool extraAddedRecently(const QString &deviceId) const override { return m_extraAdded.contains(deviceId); }

    // A QCoro task starts running when it is called, so these are already finished when they
    // return, and awaiting one goes on without a turn of the event loop.
    QCoro::Task<> loginWithEmail(QString, QString) override { co_return; }
    QCoro::Task<> forgotPassword(QString) override { co_return; }
    // RequestsModel::answer() therefore sets and clears its mark within one call, and the request
    // stays in the list, because m_requests is left alone.
    QCoro::Task<> respond(ExtraTimeRequest, bool, std::optional<qint64>) override { co_return; }
    QCoro::Task<Registration> registerWithEmail(QString, QString, QString, QString) override
    {
        co_return Registration{};
    }
    QCoro::Task<QString> resendVerificationEmail(QString) override { co_return QString(); }
    QCoro::Task<> send(QString, QString, QJsonObject) override { co_return; }
    QCoro::Task<> renameDevice(QString, QString) override { co_return; }
    QCoro::Task<> deleteDevice(QString) override { co_return; }
    QCoro::Task<bool> pairDevice(QString, QString) override { co_return false; }
    QCoro::Task<PolicySave> savePolicy(QString, DevicePolicy, QList<ScheduleRule>) override
    {
        // The schedule editor takes this as a failed save: it stays open, keeps the edits and
        // shows the current banner as the reason, if one is set.
        co_return PolicySave::failed;
    }
    QCoro::Task<std::optional<ManagedAppsInfo>> loadApps(QString) override;
    QCoro::Task<DevicePolicy> loadPolicy(QString) override;
    QCoro::Task<bool> verifyUserPin(QString) override { co_return false; }
    // A PIN is reported as set, although verifyUserPin() accepts none.
    QCoro::Task<bool> fetchUserPinStatus() override { co_return true; }
    QCoro::Task<> saveUserPin(QString, QString) override { co_return; }
    QCoro::Task<> resetUserPin(QString, QString) override { co_return; }
    QCoro::Task<QList<SignedInSession>> loadSessions() override;
    QCoro::Task<> revoke(std::optional<QString>, std::optional<QString>) override { co_return; }

private:
    bool m_signedIn = true;
    std::optional<QString> m_banner;
    // Has no default here; the constructor sets it before it builds the lists that depend on it.
    Date m_now;
    QList<FamilyDevice> m_devices;
    QList<ExtraTimeRequest> m_requests;
    QList<CommandHistoryItem> m_history;
    QSet<QString> m_extraAdded;
};

// An application model that stays where it is.
class SampleApp final : public ConsoleApp
{
    Q_OBJECT

public:
    using ConsoleApp::ConsoleApp;

    // A default input, whatever the other members hold, so setChildHasCredentials() does not alter
    // it.
    AppRoute::Input routeInput() const override { return {}; }
    bool welcomeRequested() const override { return false; }
    bool isManagedDevice() const override { return false; }
    void setSettingsRequested(bool) override {}
    void reconcile() override {}
    void changeModeAuthorized() override {}
    void logout() override {}
    QString language() const override;
    void setLanguage(const QString &) override {}
    QCoro::Task<> addThisDevice() override { co_return; }
    bool childHasCredentials() const override { return m_childHasCredentials; }
    // This computer also runs the child agent of the family, so removing it
    // leaves the family.
    void setChildHasCredentials(bool has) { m_childHasCredentials = has; }
    // No local lock state, whatever moment is passed in.
    std::optional<QString> localLockState(Date) const override { return std::nullopt; }
    void unpairLocally() override {}
    std::optional<QString> managedFamilyName() const override { return std::nullopt; }
    QCoro::Task<> leaveFamilyAuthorized(QString) override { co_return; }
    // The picker over a few sample apps of this computer.
    std::unique_ptr<PickerAgent> localPickerAgent() override;

private:
    // Off unless a caller turns it on, so by default this computer counts as a parent's only.
    bool m_childHasCredentials = false;
};
