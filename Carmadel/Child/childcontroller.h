#pragma once

#include "childcollaborators.h"
#include "childstatestore.h"
#include "localreportqueue.h"
#include "offlinepinattempts.h"
#include "pinverifierstore.h"
#include "screenpresence.h"
#include "usagetracker.h"

#include "base/date.h"
#include "rules/childstate.h"
#include "rules/extraaskrule.h"
#include "rules/incomingcommand.h"
#include "server/apiclient.h"
#include "server/apierror.h"
#include "server/deviceapi.h"
#include "server/parentgatedecision.h"
#include "server/realtimeclient.h"

#include "Platform/appcatalog.h"
#include "Platform/workspace.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class KeychainWaiter;
class KeychainWriter;

class Timer;

// The child side of the application on a child computer: its identity, its
// enforcement state, the link to the family service (heartbeat, sync, policy,
// commands, realtime messages), closing limited apps and notifying the child.
//
// One instance lives for the whole process, on the main thread. Creation
// starts nothing; the app shell loads the identity and then starts the active
// loop or pairing. Published fields announce every change through their own
// signal and through changed(). Server calls are coroutines that resume on
// the main thread; none of them fails towards its caller.
class ChildController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isSolo READ isSolo NOTIFY isSoloChanged)
    Q_PROPERTY(bool enforcing READ enforcing NOTIFY enforcingChanged)
    Q_PROPERTY(bool selfEnrolled READ selfEnrolled NOTIFY selfEnrolledChanged)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QString childName READ childName NOTIFY childNameChanged)
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingCodeChanged)
    Q_PROPERTY(int pairingSecondsLeft READ pairingSecondsLeft NOTIFY pairingSecondsLeftChanged)
    Q_PROPERTY(std::optional<QString> pairingError READ pairingError NOTIFY pairingErrorChanged)
    Q_PROPERTY(ChildState state READ state NOTIFY stateChanged)
    Q_PROPERTY(Date now READ now NOTIFY nowChanged)
    Q_PROPERTY(RealtimeClient::Status connection READ connection NOTIFY connectionStatusChanged)
    Q_PROPERTY(std::optional<Date> lastSyncAt READ lastSyncAt NOTIFY lastSyncAtChanged)
    Q_PROPERTY(bool serverRejected READ serverRejected NOTIFY serverRejectedChanged)
    Q_PROPERTY(std::optional<QString> extraTimeNote READ extraTimeNote NOTIFY extraTimeNoteChanged)
    Q_PROPERTY(std::optional<QString> lastClosedApp READ lastClosedApp NOTIFY lastClosedAppChanged)
    Q_PROPERTY(std::optional<QString> lastParentAction READ lastParentAction NOTIFY lastParentActionChanged)
    Q_PROPERTY(int extraRequestMinutes READ extraRequestMinutes NOTIFY extraRequestMinutesChanged)
    Q_PROPERTY(bool extraCanRequest READ extraCanRequest NOTIFY extraCanRequestChanged)
    Q_PROPERTY(bool extraPending READ extraPending NOTIFY extraPendingChanged)

public:
    enum class Phase { pairing, active };
    Q_ENUM(Phase)

    // The final outcome of one command: "APPLIED", "FAILED" or "UNSUPPORTED"
    // and the sentence for the parents.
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

    // The earliest moment: marks of things that never happened.
    static constexpr Date distantPast{-63'114'076'800.0};

    explicit ChildController(const ChildCollaborators &collaborators, QObject *parent = nullptr);
    ~ChildController() override;

    // Published fields.
    Phase phase() const { return m_phase; }
    bool isSolo() const { return m_isSolo; }
    bool enforcing() const { return m_enforcing; }
    bool selfEnrolled() const { return m_selfEnrolled; }
    QString deviceId() const { return m_deviceId; }
    QString childName() const { return m_childName; }
    QString pairingCode() const { return m_pairingCode; }
    int pairingSecondsLeft() const { return m_pairingSecondsLeft; }
    std::optional<QString> pairingError() const { return m_pairingError; }
    const ChildState &state() const { return m_state; }
    Date now() const { return m_now; }
    RealtimeClient::Status connection() const { return m_connection; }
    std::optional<Date> lastSyncAt() const { return m_lastSyncAt; }
    bool serverRejected() const { return m_serverRejected; }
    std::optional<QString> extraTimeNote() const { return m_extraTimeNote; }
    std::optional<QString> lastClosedApp() const { return m_lastClosedApp; }
    std::optional<QString> lastParentAction() const { return m_lastParentAction; }
    int extraRequestMinutes() const { return m_extraRequestMinutes; }
    bool extraCanRequest() const { return m_extraCanRequest; }
    bool extraPending() const { return m_extraPending; }

    // Server clock minus local clock, in seconds, as last learned.
    double serverOffset() const { return m_serverOffset; }
    const UsageTracker &usage() const { return m_usage; }

    // Set once by the application model, called on the main thread: after a
    // pairing was confirmed or an identity was forgotten; and when a forgotten
    // identity does not lead back to the pairing screen.
    std::function<void()> onPairedStateChange;
    std::function<void()> onManagedIdentityRemoved;

    // Lifecycle.
    // The shared secret and the family id are both known.
    bool hasCredentials() const;
    // Loads the stored identity and sets the phase from it, starting nothing.
    void loadIdentityForParent();
    // Loads the identity, the clock offset, the self-enrolment flag and the
    // child state; a pairing made against another server is forgotten.
    void loadStoredIdentity();
    // Stops all activity of the child side; forgets nothing.
    void stop();
    // Follows the main window: while it is visible `now` moves every second.
    void setUIVisible(bool visible);
    // Forgets the pairing in the stores and in memory; the device id stays.
    void clearPairing();
    // Forgets the identity after the server removed or rejected it, or after
    // the parent removed this computer from the family.
    void unpairLocally();
    // Posts a local notification at once; one with the same identifier
    // replaces it.
    void notify(const QString &title, const QString &body, const QString &identifier);
    // Clears the texts made in the previous interface language.
    void dropLocalizedNotes();

    // Active loop.
    void enterActive();
    void connectionChanged(RealtimeClient::Status status);
    void handleRealtime(const QJsonObject &message);
    void requestNotificationPermission();

    // Commands.
    // Applies one parent command, re-evaluates, tells the child, runs the
    // follow-up, acknowledges it (unless it was made at this computer) and
    // sends a heartbeat. `source` only appears in the log.
    QCoro::Task<CommandResult> process(IncomingCommand command, QString source);
    // Runs a command made at this computer: the gate's, the limited-apps
    // picker's or the parent console's on its own computer.
    QCoro::Task<CommandResult> executeLocal(QString type, QJsonObject payload,
                                            std::optional<QString> commandId = std::nullopt);
    // Sends one local report with the PIN the parent entered.
    QCoro::Task<ReportResult> postLocalReport(QJsonObject report, QString pin);
    // Sends the queued local reports, oldest first, until one must wait. One
    // flush runs at a time: a call made meanwhile waits for the running one.
    QCoro::Task<> flushPendingReports(QString pin);
    QList<QJsonObject> pendingReports() const;
    void setPendingReports(const QList<QJsonObject> &reports);

    // Enforcement.
    // The one enforcement pass: expires an allowance, closes limited apps,
    // tells the child of a change and arms the timer of the next change.
    void evaluate();
    // Closes one running application when the limits say so.
    void enforce(const Platform::RunningApp &app);
    // Why the computer is limited or free at `now`.
    ChildState::Reason reasonNow() const;

    // Heartbeat, sync and policy.
    QCoro::Task<> sendHeartbeat();
    QCoro::Task<> syncAll();
    QCoro::Task<bool> syncPolicy();
    QCoro::Task<bool> pollPending();
    void applyPolicy(const QJsonObject &policy);
    // Judges what a failed server call says about this device's identity.
    void noteResponse(const APIError &error);

    // Device reports.
    QCoro::Task<> submitPermissionCheck();
    QCoro::Task<> uploadInventoryIfNeeded(bool force);
    QCoro::Task<> refreshPinVerifiers(bool force);
    QCoro::Task<> refreshExtraTimeInfo(bool force);

    // Pairing, system observers, solo mode and lending
    // Enters the pairing phase and asks for a code in the background.
    void beginPairing();
    // Asks the service for a pairing code. An issued code is shown and
    // counted down; a failed call is tried again after 15 s.
    QCoro::Task<> requestPairingCode();
    // The 1-second countdown of the shown code, which also polls its status.
    void startPairingTimer();
    // Asks whether a parent entered the shown code and, when the service
    // confirms it, adopts the family identity and starts the active loop.
    QCoro::Task<> checkPairingStatus();
    // Follows what happens on the computer: launched and activated apps, sleep
    // and wake, the session, the screen lock and clock changes. Installing
    // again replaces the set.
    void installSystemObservers();
    // Limits kept on this computer alone, without the family service.
    void startSolo();
    // A lent computer taken back by a parent: limits pause, the computer
    // stays in the family.
    void suspendEnforcement();
    // The computer's mode changed: the child side stops and forgets its
    // identity (the device id stays).
    void forgetForModeChange();
    // Takes the identity that the parent console enrolled this computer with.
    void adoptSelfEnrollment(const QString &deviceId, const QString &familyId, const QString &secret,
                             const QString &name);
    // Leaves the family with the parent's PIN, checked by the service, and
    // the parent's access token. Throws APIError; a refusal changes nothing.
    QCoro::Task<> selfUnpair(QString pin, std::optional<QString> parentToken);

    // Status display, extra time, device reports and the parent PIN
    // What the status screen and the status item show, worked out from
    // `state` at `now` on every read.
    // Limited by a schedule window or a manual lock.
    bool isLocked() const;
    QString headline() const;
    // Whole seconds until the state shown changes; nothing without an end.
    std::optional<qint64> secondsUntilChange() const;
    QString countdownCaption() const;
    // The form of the ask-for-more-time control.
    ExtraAskRule::Show askShow() const;
    // One line about the limited apps.
    QString managedSummary() const;
    // Asks the parents for `minutes` more minutes when the control offers
    // asking; the outcome shows in extraTimeNote.
    QCoro::Task<> askExtraTime(int minutes);
    // "admin" or "standard".
    QString currentAccountType() const;
    // The installed apps that may be limited, by name in the current
    // language, at most 600.
    QCoro::Task<QList<Platform::InstalledApp>> installedApps();
    // Checks a parent PIN with the service, or against the stored verifiers
    // when the service cannot be reached.
    QCoro::Task<ParentGateDecision::Outcome> verifyParentPin(QString pin);
    // Sets a new parent PIN with the parent account's e-mail and password;
    // throws APIError.
    QCoro::Task<> resetParentPin(QString email, QString password, QString newPin);

Q_SIGNALS:
    // Any published field changed.
    void changed();
    void phaseChanged();
    void isSoloChanged();
    void enforcingChanged();
    void selfEnrolledChanged();
    void deviceIdChanged();
    void childNameChanged();
    void pairingCodeChanged();
    void pairingSecondsLeftChanged();
    void pairingErrorChanged();
    void stateChanged();
    void nowChanged();
    void connectionStatusChanged();
    void lastSyncAtChanged();
    void serverRejectedChanged();
    void extraTimeNoteChanged();
    void lastClosedAppChanged();
    void lastParentActionChanged();
    void extraRequestMinutesChanged();
    void extraCanRequestChanged();
    void extraPendingChanged();
    // A flush of the local reports ended.
    void pendingReportsFlushed();

private:
    // A process asked to quit and inside its grace period.
    struct ClosingApp
    {
        Platform::RunningApp app;
        // Nothing when the app was gone before it could be asked.
        std::unique_ptr<Platform::AppProcess> process;
        std::unique_ptr<Timer> grace;
    };

    // The reply of a server call, or why it failed: an APIError, or nothing
    // for any other failure.
    struct ServiceReply
    {
        std::optional<QJsonObject> body;
        std::optional<APIError> error;
    };

    template <typename T>
    void publish(T &field, T value, void (ChildController::*signal)())
    {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
        Q_EMIT changed();
    }

    void setPhase(Phase phase) { publish(m_phase, phase, &ChildController::phaseChanged); }
    void setIsSolo(bool solo) { publish(m_isSolo, solo, &ChildController::isSoloChanged); }
    void setEnforcing(bool enforcing) { publish(m_enforcing, enforcing, &ChildController::enforcingChanged); }
    void setSelfEnrolled(bool enrolled) { publish(m_selfEnrolled, enrolled, &ChildController::selfEnrolledChanged); }
    void setDeviceId(QString id) { publish(m_deviceId, std::move(id), &ChildController::deviceIdChanged); }
    void setChildName(QString name) { publish(m_childName, std::move(name), &ChildController::childNameChanged); }
    void setPairingCode(QString code) { publish(m_pairingCode, std::move(code), &ChildController::pairingCodeChanged); }
    void setPairingSecondsLeft(int seconds)
    {
        publish(m_pairingSecondsLeft, seconds, &ChildController::pairingSecondsLeftChanged);
    }
    void setPairingError(std::optional<QString> error)
    {
        publish(m_pairingError, std::move(error), &ChildController::pairingErrorChanged);
    }
    void setState(ChildState state) { publish(m_state, std::move(state), &ChildController::stateChanged); }
    void setNow(Date now) { publish(m_now, now, &ChildController::nowChanged); }
    void setConnection(RealtimeClient::Status status)
    {
        publish(m_connection, status, &ChildController::connectionStatusChanged);
    }
    void setLastSyncAt(std::optional<Date> at) { publish(m_lastSyncAt, at, &ChildController::lastSyncAtChanged); }
    void setServerRejected(bool rejected)
    {
        publish(m_serverRejected, rejected, &ChildController::serverRejectedChanged);
    }
    void setExtraTimeNote(std::optional<QString> note)
    {
        publish(m_extraTimeNote, std::move(note), &ChildController::extraTimeNoteChanged);
    }
    void setLastClosedApp(std::optional<QString> name)
    {
        publish(m_lastClosedApp, std::move(name), &ChildController::lastClosedAppChanged);
    }
    void setLastParentAction(std::optional<QString> text)
    {
        publish(m_lastParentAction, std::move(text), &ChildController::lastParentActionChanged);
    }
    void setExtraRequestMinutes(int minutes)
    {
        publish(m_extraRequestMinutes, minutes, &ChildController::extraRequestMinutesChanged);
    }
    void setExtraCanRequest(bool can) { publish(m_extraCanRequest, can, &ChildController::extraCanRequestChanged); }
    void setExtraPending(bool pending) { publish(m_extraPending, pending, &ChildController::extraPendingChanged); }
    // The control shows a request as pending while it is on its way too.
    void setExtraAsking(bool asking) { publish(m_extraAsking, asking, &ChildController::extraPendingChanged); }

    // The current wall-clock moment.
    Date currentTime() const;
    DeviceAPI::Credentials credentials() const;
    // Awaits one call to the family service; never throws.
    static QCoro::Task<ServiceReply> settled(QCoro::Task<QJsonObject> call);
    // Stores `state` as the published state and in the state file.
    void storeState(ChildState state);
    // authFailures 0, serverRejected false, lastSyncAt now.
    void noteAccepted();
    // Books an accepted reply, or hands the failure to the response rules.
    bool accepted(const ServiceReply &reply);
    // Takes the server clock from a reply's "serverNowEpoch", when it holds one.
    void adoptServerClock(const QJsonObject &reply);
    void setServerOffset(double offset);
    // The stored device id; a new one is made and stored when there is none.
    void loadDeviceId();
    // The secrets of earlier versions move from the settings into the keychain.
    QString migratedSecret(const QString &account, const QString &legacyKey);
    // Stores or deletes a keychain item; a refused write is logged and keeps
    // what the keychain held.
    void storeSecret(const QString &account, std::optional<QString> value);
    // Paired, but the keychain that holds the secret could not be read yet.
    bool awaitingKeychain() const;
    // Keeps the paired phase and reads the secrets again once the keychain
    // answers; `start` starts the child side then, as at launch.
    void waitForKeychain(bool start);
    void keychainAnswered();
    // Forgets what was reported to, or queued for, the identity that ends.
    void forgetIdentityMarks();
    // The realtime URL for the current identity.
    std::optional<QUrl> realtimeURL() const;
    void beginBackgroundActivity(const QString &reason);
    void endBackgroundActivity();
    // Ends the realtime link; destroyed with it, it calls back no more.
    void dropRealtime();
    void stopLoopTimers();
    // Lets a started coroutine run on without waiting for it.
    template <typename T>
    static void launch(QCoro::Task<T> &&task)
    {
        Q_UNUSED(task);
    }
    QCoro::Task<> syncAllThenHeartbeat();
    QCoro::Task<> pollPendingThenHeartbeat();
    QCoro::Task<> startUpSequence();

    void rescheduleBoundary();
    void enforceRunningApps();
    // Whether the limits close this app now.
    bool mustClose(const Platform::RunningApp &app) const;
    // Ends the grace period of an app asked to quit: one that is still
    // running and still limited is terminated.
    void finishGrace(qint64 pid);
    void postLockNotice(bool limited);
    // Applies the server's limit switch of a reply; true when the state
    // changed.
    bool reconcileServerLimit(const QJsonObject &reply);
    // Processes the rows of "pendingCommands" one after another.
    QCoro::Task<> handlePendingRows(QJsonValue rows);
    QCoro::Task<> sendAck(QString commandId, QString state, QString detail);
    QCoro::Task<> flushQueuedReports(QString pin);

    // Pairing, system observers, solo mode and lending
    QCoro::Task<> pairingTick();
    // Whether the pairing that was going on as `run` still goes on.
    bool pairingContinues(quint64 run) const;
    // Stops the pairing timers; answers still on their way change nothing.
    void endPairing();
    // Takes a family identity: in memory, in the settings and the keychain.
    void storeIdentity(const QString &familyId, const QString &childName, const QString &secret);
    void removeSystemObservers();
    // Records one condition of presence at the computer. While active, books
    // the usage; returns whether the computer is active.
    bool notePresence(bool ScreenPresence::*condition, bool holds);
    // The computer or its screens woke, or the session came to the front.
    void wokeUp(bool systemWoke);
    QCoro::Task<> heartbeatThenPollPending();
    // Books the stretch of use so far; the next one counts only while limits
    // are enforced and someone can be using the computer.
    void bookUsage();
    // Limits stop: no link, timers, observers, reminders or usage clock.
    void haltEnforcement();

    // Collaborators.
    Platform::Settings &m_settings;
    Platform::SecureStore &m_secureStore;
    Clock &m_clock;
    Scheduler &m_scheduler;
    Platform::Workspace &m_workspace;
    Platform::Notifier &m_notifier;
    Platform::BackgroundActivity &m_backgroundActivity;
    Platform::SystemEvents &m_systemEvents;
    Platform::AppCatalog &m_appCatalog;
    Platform::DeviceInfo &m_deviceInfo;
    Platform::LaunchAgent &m_launchAgent;
    Platform::NetworkMonitor &m_networkMonitor;
    ChildShellHooks &m_shell;
    const QUrl m_serviceBaseURL;
    ChildStateStore m_stateStore;
    LocalReportQueue m_reportQueue;
    KeychainWriter *m_keychain;
    KeychainWaiter *m_keychainWaiter;
    bool m_startOnceKeychainAnswers = false;

    // Published.
    Phase m_phase = Phase::pairing;
    bool m_isSolo = false;
    bool m_enforcing = false;
    bool m_selfEnrolled = false;
    QString m_deviceId;
    QString m_childName;
    QString m_familyId;
    QString m_secret;
    QString m_pendingSecret;
    QString m_pairingCode;
    int m_pairingSecondsLeft = 0;
    std::optional<QString> m_pairingError;
    ChildState m_state;
    Date m_now;
    RealtimeClient::Status m_connection = RealtimeClient::Status::disconnected;
    std::optional<Date> m_lastSyncAt;
    bool m_serverRejected = false;
    std::optional<QString> m_extraTimeNote;
    std::optional<QString> m_lastClosedApp;
    std::optional<QString> m_lastParentAction;
    int m_extraRequestMinutes = 15;
    bool m_extraCanRequest = true;
    bool m_extraPending = false;
    // A request for extra time is on its way to the service.
    bool m_extraAsking = false;

    // Plain.
    Date m_lastExtraInfoAt = distantPast;
    // Whether the server answers the combined sync call; nothing while unknown.
    std::optional<bool> m_deviceSyncSupported;
    Date m_deviceSyncRetryAt = distantPast;
    bool m_heartbeatCarriesPolicyVersion = false;
    bool m_suppressGenericLockNotice = false;
    bool m_holdsBackgroundActivity = false;
    APIClient m_api;
    DeviceAPI m_deviceApi{m_api};
    std::unique_ptr<RealtimeClient> m_realtime;
    double m_serverOffset = 0;
    UsageTracker m_usage;
    int m_authFailures = 0;
    std::unique_ptr<Timer> m_pairingTimer;
    std::unique_ptr<Timer> m_heartbeatTimer;
    std::unique_ptr<Timer> m_boundaryTimer;
    std::unique_ptr<Timer> m_fallbackTimer;
    std::unique_ptr<Timer> m_displayTimer;
    std::unique_ptr<Timer> m_policyTimer;
    QList<QMetaObject::Connection> m_observers;
    std::optional<bool> m_lastLockedFlag;
    MirukReminders &m_miruk;
    std::optional<Date> m_lastInventoryUpload;
    Date m_lastVerifierRefresh = distantPast;
    int m_pairingWaited = 0;
    int m_pairingLastPoll = 0;
    QString m_lastProtectionSignature;
    // Applications asked to quit, by process id, inside their grace period.
    std::map<qint64, ClosingApp> m_observedApps;
    bool m_flushingReports = false;

    // Pairing, system observers, solo mode and lending
    // Counts the pairings that ended, so that an answer to a call made during
    // an earlier one is dropped.
    quint64 m_pairingRun = 0;
    ScreenPresence m_screenPresence;

    // Status display, extra time, device reports and the parent PIN
    // The note last taken from the service's reason for refusing requests;
    // it goes once asking is allowed again.
    std::optional<QString> m_refusalNote;
    // A limited app of the last enforcement pass could not be closed.
    bool m_enforcementFailed = false;
    PinVerifierStore m_pinVerifiers{m_settings};
    OfflinePinAttempts m_offlinePinAttempts{m_settings, m_clock};
};
