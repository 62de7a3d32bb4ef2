#pragma once

#include "Ports/parentrecords.h"

#include "extraaddmemory.h"
#include "parentcollaborators.h"

#include "Ports/parentside.h"

#include "base/date.h"
#include "rules/commandhistoryitem.h"
#include "rules/extratimerequest.h"
#include "rules/familydevice.h"
#include "rules/managedappsinfo.h"
#include "rules/schedulerule.h"
#include "rules/signedinsession.h"
#include "server/apiclient.h"
#include "server/realtimeclient.h"
#include "server/synccadence.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ParentRealtime;
class ParentSession;
class ParentTokenStore;
struct CommandEnvelope;
struct ParentRequest;
struct SessionReply;

class Timer;

// The parent console: the parent's session, the family's lists kept fresh
// (realtime link, polling, activation), and every action a parent takes on
// the family. One instance lives for the whole process, on the main thread.
//
// Published fields announce each change through their own signal and
// through changed(). Operations that act for the parent report in banner()
// and never fail to their caller; those whose caller shows the outcome
// (registration, PIN, sessions, policy load, self-enrolment) return it or
// throw APIError and leave the banner alone.
//
// The application model drives it through ParentSide and installs its two
// hooks before it restores a remembered session: localExecutor runs a
// command on this computer through the child agent, thisDeviceManaged tells
// whether this computer is managed or lent (the parent's tokens are then
// never kept in the keychain, and a remembered session is not restored).
class ParentController final : public ParentSide
{
    Q_OBJECT

public:
    using Registration = ParentRecords::Registration;
    using DevicePolicy = ParentRecords::DevicePolicy;
    using PolicySave = ParentRecords::PolicySave;

    static constexpr double foregroundReloadGap = 5;
    static constexpr double displayInterval = 1.0;
    static constexpr double displayTolerance = 0.3;
    static constexpr double realtimeReloadDelay = 0.4;
    static constexpr double pollingToleranceFactor = 0.2;

    explicit ParentController(const ParentCollaborators &collaborators, QObject *parent = nullptr);
    ~ParentController() override;

    // Published fields.
    bool signedIn() const override { return m_signedIn; }
    bool hasSession() const override { return m_hasSession; }
    QString familyName() const { return m_familyName; }
    QString displayName() const { return m_displayName; }
    const QList<FamilyDevice> &devices() const { return m_devices; }
    const QList<CommandHistoryItem> &history() const { return m_history; }
    const QList<ExtraTimeRequest> &requests() const { return m_requests; }
    bool loading() const { return m_loading; }
    std::optional<QString> banner() const { return m_banner; }
    void setBanner(std::optional<QString> banner) override;
    RealtimeClient::Status connection() const { return m_connection; }
    Date now() const { return m_now; }

    // Plain state.
    std::optional<QString> accessToken() const override;
    QString familyId() const { return m_familyId; }
    // Calls to the family service still waiting for their reply.
    int requestsInFlight() const { return m_api.requestsInFlight(); }
    // This computer's device id, shared with the child agent; made on first
    // read when none is stored.
    QString installId();
    // Commands to this computer need no new PIN check while this window is
    // open. A verified PIN opens it for `seconds`; it is measured on the
    // monotonic clock, so setting the wall clock back cannot lengthen it, and
    // signing out or a new session closes it.
    bool selfAuthorized() const;
    void authorizeSelf(double seconds);
    // Extra time granted to a device from this console, at the display
    // clock's moment; remembered for the life of the console.
    void noteExtraAdded(const QString &deviceId);
    // Whether this console granted extra time to the device within the last
    // ten minutes (a grant after the display clock's moment counts too).
    bool extraAddedRecently(const QString &deviceId) const;

    // Session.
    // Reads the keychain accounts of ParentSession::keychainAccounts(),
    // which must have been loaded, once thisDeviceManaged is installed.
    void restoreSessionOnLaunch() override;
    void setRememberSession(bool remember);
    bool rememberSession() const override;
    void logout() override;
    QCoro::Task<SessionCheck> checkSession(std::optional<QString> familyId) override;

    // Account.
    QCoro::Task<> loginWithEmail(QString email, QString password);
    QCoro::Task<> forgotPassword(QString email);
    QCoro::Task<Registration> registerWithEmail(QString familyName, QString displayName, QString email,
                                                QString password);
    QCoro::Task<QString> resendVerificationEmail(QString email);

    // Live refresh.
    void start() override;
    void pauseSync() override;
    void setUIVisible(bool visible) override;
    void applicationBecameActive() override;

    // Family lists.
    QCoro::Task<> loadDevices();
    QCoro::Task<> loadHistory();
    QCoro::Task<> loadRequests();
    QCoro::Task<> reloadAll();
    QString deviceName(const QString &deviceId) const;

    // Commands and answers.
    QCoro::Task<> send(QString type, QString deviceId, QJsonObject payload);
    QCoro::Task<> respond(ExtraTimeRequest request, bool approve, std::optional<qint64> minutes);

    // Devices.
    QCoro::Task<> renameDevice(QString deviceId, QString name);
    QCoro::Task<> deleteDevice(QString deviceId);
    QCoro::Task<bool> pairDevice(QString code, QString name);
    QCoro::Task<Enrollment> selfEnroll() override;

    // Policy and apps.
    QCoro::Task<DevicePolicy> loadPolicy(QString deviceId);
    QCoro::Task<PolicySave> savePolicy(QString deviceId, DevicePolicy base, QList<ScheduleRule> rules);
    QCoro::Task<std::optional<ManagedAppsInfo>> loadApps(QString deviceId);

    // Parent PIN. Whether the service accepts the PIN; throws when it could
    // not be asked or its reply does not say.
    QCoro::Task<bool> verifyUserPin(QString pin) override;
    QCoro::Task<bool> fetchUserPinStatus();
    QCoro::Task<> saveUserPin(std::optional<QString> currentPin, QString newPin);
    QCoro::Task<> resetUserPin(QString password, QString newPin) override;
    QCoro::Task<> verifyFamilyAccount(QString email, QString password) override;

    // Signed-in sessions.
    QCoro::Task<QList<SignedInSession>> loadSessions();
    QCoro::Task<> revoke(std::optional<QString> sessionId, std::optional<QString> password);
    QCoro::Task<> reauthenticate(QString password);

    // Stops the link and every timer, for teardown.
    void stop();

Q_SIGNALS:
    void changed();
    void familyNameChanged();
    void displayNameChanged();
    void devicesChanged();
    void historyChanged();
    void requestsChanged();
    void loadingChanged();
    void bannerChanged();
    void connectionChanged();
    void nowChanged();

private:
    // Whether a reply still belongs to the session it was asked for: the
    // console lives, and no sign-out or other sign-in came in between. What
    // arrives for an ended session is dropped: no banner, no reload, no
    // follow-up request under the session that came later.
    class SameSession
    {
    public:
        explicit SameSession(ParentController *console);
        explicit operator bool() const;

    private:
        QPointer<ParentController> m_console;
        quint64 m_epoch;
    };

    template <typename T>
    void publish(T &field, T value, void (ParentController::*signal)());

    QCoro::Task<QJsonObject> call(const ParentRequest &request);
    // Sends `request`; the banner then says `success` or the failure, and the
    // lists are loaded again.
    QCoro::Task<> callAndReport(ParentRequest request, QString success);
    // Sends an account request without authorization.
    QCoro::Task<QJsonObject> sendUnauthorized(const ParentRequest &request);
    void acceptSession(const QJsonObject &reply, bool startSync);
    void applySessionReply(const SessionReply &session);
    void onRevoked(bool replaced);
    void signOutAtService(const QString &token);
    // The keychain refused to delete the tokens: a notification and the
    // banner say that the sign-in is still stored here and how to remove it.
    void tellSignInStillStored();
    void setLoading(bool loading);
    void setSignedIn(bool signedIn);
    void setConnection(RealtimeClient::Status status);
    std::optional<QUrl> realtimeAddress();
    bool managedHere() const;

    void beginSync();
    QCoro::Task<> afterSignIn();
    void startRealtime();
    void scheduleRefresh();
    void reloadSoon();
    void onRealtimeStatus(RealtimeClient::Status status);
    void onRealtimeMessage(const QJsonObject &message);
    QCoro::Task<> runRefresh(SyncCadence::Scope scope);
    QCoro::Task<> applyFamily();

    QCoro::Task<> sendToThisDevice(QString type, QJsonObject payload);
    QCoro::Task<QString> recordLocalCommand(QString type, QJsonObject payload, ChildSide::CommandResult result);
    CommandEnvelope envelope(const QString &type, const QString &target, const QJsonObject &payload);
    // A sent command's notice follows the state the history reports for it.
    void followSentCommand();

    Platform::Settings &m_settings;
    Clock &m_clock;
    Scheduler &m_scheduler;
    Platform::Notifier &m_notifier;
    Platform::DeviceInfo &m_deviceInfo;
    QUrl m_serviceBaseURL;
    std::function<QUuid()> m_makeUuid;

    APIClient m_api;
    ParentTokenStore *m_tokens;
    ParentSession *m_session;
    ParentRealtime *m_realtime;

    bool m_signedIn = false;
    bool m_hasSession = false;
    QString m_familyName;
    QString m_displayName;
    QList<FamilyDevice> m_devices;
    QList<CommandHistoryItem> m_history;
    QList<ExtraTimeRequest> m_requests;
    bool m_loading = false;
    std::optional<QString> m_banner;
    // The command the banner reports on, until the banner says something else.
    struct SentCommand
    {
        QString id;
        QString type;
        QString deviceId;
        QString state;
        QString notice;
    };
    std::optional<SentCommand> m_sentCommand;
    RealtimeClient::Status m_connection = RealtimeClient::Status::disconnected;
    Date m_now;
    QString m_familyId;

    std::unique_ptr<Timer> m_refreshTimer;
    std::unique_ptr<Timer> m_displayTimer;
    std::unique_ptr<Timer> m_debounce;
    bool m_uiVisible = false;
    std::optional<Date> m_lastForegroundCheck;
    QSet<QString> m_knownRequestIds;
    // The monotonic moment the self-authorisation window closes.
    std::optional<double> m_selfAuthorizedUntil;
    ExtraAddMemory m_extraAdds;
    // The epoch of a session made on a managed computer only to reset the
    // PIN; it ends after the reset.
    std::optional<quint64> m_pinResetEpoch;
};

template <typename T>
inline void ParentController::publish(T &field, T value, void (ParentController::*signal)())
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}
