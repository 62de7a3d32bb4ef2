#pragma once

#include "childcollaborators.h"
#include "childidentity.h"
#include "childpublished.h"
#include "childstatemodel.h"
#include "devicesession.h"
#include "enforcement.h"
#include "localreportsender.h"
#include "pairingflow.h"
#include "parentpingate.h"
#include "tasklauncher.h"
#include "usagetracker.h"

#include "base/date.h"
#include "rules/childstate.h"
#include "rules/incomingcommand.h"
#include "server/apierror.h"
#include "server/deviceapi.h"
#include "server/parentgatedecision.h"
#include "server/realtimeclient.h"

#include "Ports/childside.h"

#include "Platform/appcatalog.h"
#include "Platform/workspace.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SyncLoop;
class SystemObservers;

class Timer;

// The child side of the application on a child computer: its identity, its
// enforcement state, the link to the family service (heartbeat, sync, policy,
// commands, realtime messages), closing limited apps and notifying the child.
//
// One instance lives for the whole process, on the main thread. Creation
// starts nothing; the app shell loads the identity and then starts the active
// loop or pairing. It is the child side the application model drives. What
// it shows of itself is one value, published(), that it updates as it acts;
// the screens and the status item read and follow that value. Server calls
// are coroutines that resume on the main thread; none of them fails towards
// its caller.
class ChildController final : public ChildSide
{
    Q_OBJECT

public:
    using Phase = ChildPublished::Phase;

    // The earliest moment: marks of things that never happened.
    static constexpr Date distantPast{-63'114'076'800.0};

    explicit ChildController(const ChildCollaborators &collaborators, QObject *parent = nullptr);
    ~ChildController() override;

    // What the agent shows of itself.
    const ChildPublished &published() const { return *m_published; }
    bool isSolo() const override { return m_published->isSolo(); }
    bool isActive() const override { return m_published->phase() == Phase::active; }
    bool selfEnrolled() const override { return m_published->selfEnrolled(); }

    // Work started in the background that has not ended yet.
    int tasksInFlight() const { return m_tasks.running(); }

    // Server clock minus local clock, in seconds, as last learned.
    double serverOffset() const;
    const UsageTracker &usage() const { return m_usage; }

    // Lifecycle.
    // The shared secret and the family id are both known: the service calls
    // can be made.
    bool hasCredentials() const;
    // A pairing kept in the settings (the paired mark, the family and the
    // device id): a managed child computer, even while the keychain that
    // holds its secret cannot be read.
    bool isPaired() const override;
    // The family id as the settings keep it.
    QString familyId() const override;
    // Loads the stored identity and sets the phase from it, starting nothing.
    void loadIdentityForParent() override;
    // Loads the identity, the clock offset, the self-enrolment flag and the
    // child state; a pairing made against another server is forgotten.
    void loadStoredIdentity() override;
    // The keychain was read at start-up, which the child side does not wait
    // for: it takes the secrets found, and a side that enforces its stored
    // limits meanwhile opens its link to the service (or, without a secret,
    // waits for a parent to pair it again).
    void keychainRead() override;
    // Stops all activity of the child side; forgets nothing.
    void stop() override;
    // Follows the main window: while it is visible `now` moves every second.
    void setUIVisible(bool visible) override;
    // Forgets the pairing in the stores and in memory; the device id stays.
    void clearPairing();
    // Forgets the identity after the server removed or rejected it, or after
    // the parent removed this computer from the family.
    void unpairLocally();
    // Posts a local notification at once; one with the same identifier
    // replaces it.
    void notify(const QString &title, const QString &body, const QString &identifier);
    // Clears the texts made in the previous interface language.
    void dropLocalizedNotes() override;

    // Active loop.
    void enterActive() override;
    void connectionChanged(RealtimeClient::Status status);
    void handleRealtime(const QJsonObject &message);
    void requestNotificationPermission() override;

    // Commands.
    // Applies one parent command, re-evaluates, tells the child, runs the
    // follow-up, acknowledges it (unless it was made at this computer) and
    // sends a heartbeat. `source` only appears in the log.
    QCoro::Task<CommandResult> process(IncomingCommand command, QString source);
    // Runs a command made at this computer: the gate's, the limited-apps
    // picker's or the parent console's on its own computer.
    QCoro::Task<CommandResult> executeLocal(QString type, QJsonObject payload,
                                            std::optional<QString> commandId) override;
    // Sends one local report with the PIN the parent entered.
    QCoro::Task<ReportResult> postLocalReport(QJsonObject report, QString pin) override;
    // Sends the queued local reports, oldest first, until one must wait. One
    // flush runs at a time: a call made meanwhile returns at once and the
    // running flush goes over the queue once more.
    QCoro::Task<> flushPendingReports(QString pin) override;
    QList<QJsonObject> pendingReports() const override;
    void setPendingReports(const QList<QJsonObject> &reports) override;

    // Enforcement.
    // The one enforcement pass: expires an allowance, closes limited apps,
    // tells the child of a change and arms the timer of the next change.
    void evaluate();
    // Closes one running application when the limits say so.
    void enforce(const Platform::RunningApp &app);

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
    void beginPairing() override;
    // Follows what happens on the computer: launched and activated apps, sleep
    // and wake, the session, the screen lock and clock changes. Installing
    // again replaces the set.
    void installSystemObservers() override;
    // Limits kept on this computer alone, without the family service.
    void startSolo() override;
    // A lent computer taken back by a parent: limits pause, the computer
    // stays in the family.
    void suspendEnforcement() override;
    // The computer's mode changed: the child side stops and forgets its
    // identity (the device id stays).
    void forgetForModeChange() override;
    // Takes the identity that the parent console enrolled this computer with.
    void adoptSelfEnrollment(const QString &deviceId, const QString &familyId, const QString &secret,
                             const QString &name) override;
    // Leaves the family with the parent's PIN, checked by the service, and
    // the parent's access token. Throws APIError; a refusal changes nothing.
    QCoro::Task<> selfUnpair(QString pin, std::optional<QString> parentToken) override;

    // Extra time, device reports and the parent PIN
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
    QCoro::Task<ParentGateDecision::Outcome> verifyParentPin(QString pin) override;
    // Sets a new parent PIN with the parent account's e-mail and password;
    // throws APIError.
    QCoro::Task<> resetParentPin(QString email, QString password, QString newPin) override;

Q_SIGNALS:
    // A flush of the local reports ended.
    void pendingReportsFlushed();

private:
    using ServiceReply = DeviceSession::Reply;

    // A parent answered the request that waited (or granted time): what the
    // service said while it waited no longer holds.
    void extraTimeAnswered();

    // The current wall-clock moment.
    Date currentTime() const;
    DeviceAPI::Credentials credentials() const;
    ParentPinGate::Identity pinGateIdentity() const;
    // The keychain answered while the link waited: the limits ran from the
    // stored state meanwhile; now the service hears of this computer again,
    // or, without a secret, a parent pairs it anew.
    void resumeService();
    // Forgets what was reported to, or queued for, the identity that ends.
    void forgetIdentityMarks();
    // The realtime URL for the current identity.
    std::optional<QUrl> realtimeURL() const;
    void beginBackgroundActivity(const QString &reason);
    void endBackgroundActivity();
    // Ends the realtime link and the loop's timers; nothing of them calls
    // back afterwards.
    void stopSyncLoop();
    // Lets a started coroutine run on without waiting for it.
    template <typename T>
    void launch(QCoro::Task<T> &&task)
    {
        m_tasks.launch(std::move(task));
    }
    // The 15-minute policy refresh, left out while the heartbeats carry the
    // policy version (a heartbeat that names another one syncs at once).
    void refreshPolicyUnlessHeartbeatsCarryIt();
    QCoro::Task<> syncAllThenHeartbeat();
    QCoro::Task<> pollPendingThenHeartbeat();
    QCoro::Task<> startUpSequence();

    // Applies the server's limit switch of a reply; true when the state
    // changed.
    bool reconcileServerLimit(const QJsonObject &reply);
    // Processes the rows of "pendingCommands" one after another.
    QCoro::Task<> handlePendingRows(QJsonValue rows);
    QCoro::Task<> sendAck(QString commandId, QString state, QString detail);
    // The family's history took a local report: one that tells of a refused
    // pairing ends the refusal's hold on the permission reports.
    void localReportSent(const QJsonObject &report);

    // Pairing, system observers, solo mode and lending
    // A parent entered the code: the family identity is taken and the active
    // loop starts, once the keychain holds the secret; false when it refused.
    QCoro::Task<bool> pairingConfirmed(PairingFlow::Confirmed confirmed);
    // While active, books the usage; returns whether the computer is active.
    bool presenceChanged();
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
    Clock &m_clock;
    Scheduler &m_scheduler;
    Platform::Workspace &m_workspace;
    Platform::Notifier &m_notifier;
    Platform::BackgroundActivity &m_backgroundActivity;
    Platform::SystemEvents &m_systemEvents;
    Platform::AppCatalog &m_appCatalog;
    Platform::DeviceInfo &m_deviceInfo;
    Platform::LaunchAgent &m_launchAgent;
    Platform::IntegrityCheck &m_integrityCheck;
    ChildShellHooks &m_shell;
    const QUrl m_serviceBaseURL;
    TaskLauncher m_tasks;
    ChildStateModel *m_stateModel;
    DeviceSession *m_session;
    ChildIdentity *m_identity;
    ParentPinGate *m_pinGate;
    LocalReportSender *m_reports;
    PairingFlow *m_pairing;
    SyncLoop *m_syncLoop;
    SystemObservers *m_observers;
    Enforcement *m_enforcement;
    ChildPublished *m_published;

    Date m_lastExtraInfoAt = distantPast;
    // Whether the server answers the combined sync call; nothing while unknown.
    std::optional<bool> m_deviceSyncSupported;
    Date m_deviceSyncRetryAt = distantPast;
    bool m_heartbeatCarriesPolicyVersion = false;
    bool m_holdsBackgroundActivity = false;
    UsageTracker m_usage;
    std::unique_ptr<Timer> m_displayTimer;
    MirukReminders &m_miruk;
    std::optional<Date> m_lastInventoryUpload;
    Date m_lastVerifierRefresh = distantPast;
    QString m_lastProtectionSignature;
    // What the last check of the agent found, as logged.
    QStringList m_integrityFindings;
    // The note last taken from the service's reason for refusing requests;
    // it goes once asking is allowed again.
    std::optional<QString> m_refusalNote;
};
