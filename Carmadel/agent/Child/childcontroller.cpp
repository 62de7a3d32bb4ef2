/*
 * Builds the parts of the child side, wires them together and carries the actions that touch
 * several of them: loading the identity, stopping, unpairing and showing the interface. The parts
 * do not know the controller; they get hooks that capture it, and it routes their events to one
 * another, so that a timer of the sync loop becomes a heartbeat and a running app reaches
 * enforcement. What the interface shows is gathered in the published object, which the hooks also
 * read for the current phase and whether limits are enforced. Pairing data is spread over
 * identity, settings, state model and report queue, and is cleared together.
 */
#include "childcontroller.h"

#include "Ports/mirukreminders.h"
#include "childidentity.h"
#include "childstatemodel.h"
#include "devicesession.h"
#include "localreportsender.h"
#include "syncloop.h"
#include "systemobservers.h"

#include "Platform/backgroundactivity.h"
#include "Platform/notifier.h"
#include "Platform/settings.h"
#include "Platform/workspace.h"
#include "base/calendar.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/apierror.h"

#include <utility>

// Members are initialized in the order the class declares them, whatever the order written here.
// Parts that take *m_session, *m_identity or another part by reference need it built before them.
// The hooks are different: several use parts that are created later, such as the pairing hook
// reading m_published, so they must not be called while the controller is still being constructed.
ChildController::ChildController(const ChildCollaborators &collaborators, QObject *parent)
    : ChildSide(parent)
    , m_settings(collaborators.settings)
    , m_clock(collaborators.clock)
    , m_scheduler(collaborators.scheduler)
    , m_workspace(collaborators.workspace)
    , m_notifier(collaborators.notifier)
    , m_backgroundActivity(collaborators.backgroundActivity)
    , m_systemEvents(collaborators.systemEvents)
    , m_appCatalog(collaborators.appCatalog)
    , m_deviceInfo(collaborators.deviceInfo)
    , m_launchAgent(collaborators.launchAgent)
    , m_integrityCheck(collaborators.integrityCheck)
    , m_shell(collaborators.shell)
    , m_serviceBaseURL(collaborators.serviceBaseURL)
    , m_stateModel(new ChildStateModel(collaborators.settings, collaborators.paths, collaborators.scheduler, this))
    , m_session(new DeviceSession(collaborators.serviceBaseURL, collaborators.settings, collaborators.clock,
                                  collaborators.notifier,
                                  {
                                      .identityRejected = [this] { unpairLocally(); },
                                      .deviceRemoved = [this] { unpairLocally(); },
                                  },
                                  this))
    , m_identity(new ChildIdentity(collaborators.settings, collaborators.secureStore, collaborators.scheduler,
                                   collaborators.serviceBaseURL.host(), this))
    , m_pinGate(new ParentPinGate(*m_session, collaborators.settings, collaborators.clock,
                                  {.identity = [this] { return pinGateIdentity(); }}, this))
    , m_reports(new LocalReportSender(*m_session, *m_identity, collaborators.settings,
                                      {.solo = [this] { return isSolo(); }}, this))
    , m_pairing(new PairingFlow(*m_identity, *m_session, collaborators.deviceInfo, collaborators.scheduler, m_tasks,
                                {
                                    .pairing = [this] { return m_published->phase() == Phase::pairing; },
                                    .confirmed = [this](PairingFlow::Confirmed confirmed) -> QCoro::Task<bool> {
                                        // Pairing waits for this answer, so the confirmed data is
                                        // moved into a coroutine of the controller and its bool is
                                        // handed back.
                                        co_return co_await pairingConfirmed(std::move(confirmed));
                                    },
                                },
                                this))
    , m_syncLoop(new SyncLoop(collaborators.scheduler, collaborators.clock, collaborators.networkMonitor,
                              {
                                  .realtimeURL = [this] { return realtimeURL(); },
                                  .onMessage = [this](const QJsonObject &message) { handleRealtime(message); },
                                  .onStatus = [this](RealtimeClient::Status status) { connectionChanged(status); },
                                  .onAuthRejected = [this] { launch(syncPolicy()); },
                                  .onNetworkBack = [this] { launch(pollPendingThenHeartbeat()); },
                                  .heartbeatDue = [this] { launch(sendHeartbeat()); },
                                  .policyDue = [this] { refreshPolicyUnlessHeartbeatsCarryIt(); },
                                  .fallbackDue = [this] { launch(syncAll()); },
                              },
                              this))
    , m_observers(new SystemObservers(collaborators.systemEvents,
                                      {
                                          .appSeen = [this](const Platform::RunningApp &app) { enforce(app); },
                                          .presenceChanged = [this] { return presenceChanged(); },
                                          .wokeUp = [this](bool systemWoke) { wokeUp(systemWoke); },
                                          .lookAgain = [this] { evaluate(); },
                                      },
                                      this))
    , m_enforcement(new Enforcement(
          {
              .state = *m_stateModel,
              .clock = collaborators.clock,
              .scheduler = collaborators.scheduler,
              .workspace = collaborators.workspace,
              .notifier = collaborators.notifier,
              .systemEvents = collaborators.systemEvents,
              .miruk = collaborators.miruk,
          },
          {
              .enforcing = [this] { return m_published->enforcing(); },
              .active = [this] { return isActive(); },
              .screenAvailable = [this] { return m_observers->presence().active(); },
              .evaluated = [this](Date at) { m_published->setNow(at); },
              .limitedChanged = [this] { launch(sendHeartbeat()); },
          },
          this))
    , m_published(new ChildPublished({.identity = *m_identity,
                                      .pairing = *m_pairing,
                                      .stateModel = *m_stateModel,
                                      .session = *m_session,
                                      .enforcement = *m_enforcement,
                                      .clock = collaborators.clock},
                                     this))
    , m_usage(collaborators.settings, collaborators.clock)
    , m_miruk(collaborators.miruk)
{
    // The application model follows these through the child side.
    connect(m_published, &ChildPublished::phaseChanged, this, &ChildSide::phaseChanged);
    connect(m_published, &ChildPublished::selfEnrolledChanged, this, &ChildSide::selfEnrolledChanged);
    // This connection completes enterActive when it had to hold the service back: the keychain's
    // answer starts the sync loop, or pairs again if the secret is not there.
    connect(m_identity, &ChildIdentity::keychainAnsweredForService, this, &ChildController::resumeService);
    connect(m_reports, &LocalReportSender::flushed, this, &ChildController::pendingReportsFlushed);
    connect(m_reports, &LocalReportSender::sent, this, &ChildController::localReportSent);
    connect(m_enforcement, &Enforcement::statusChanged, this, &ChildSide::statusNeedsRefresh);
}

ChildController::~ChildController() = default;

double ChildController::serverOffset() const
{
    return m_session->serverOffset();
}

bool ChildController::hasCredentials() const
{
    return m_identity->hasCredentials();
}

bool ChildController::isPaired() const
{
    return m_identity->hasStoredPairing();
}

// Read from the settings and not from the identity object; an empty string stands for no stored
// family.
QString ChildController::familyId() const
{
    return m_settings.string(SettingsKeys::familyId).value_or(QString());
}

// Loads the child's identity without putting its limits in force. The phase still tells a managed
// computer from an unpaired one.
void ChildController::loadIdentityForParent()
{
    loadStoredIdentity();
    m_published->setEnforcing(false);
    m_published->setIsSolo(false);
    // A stored pairing is a managed computer whatever its keychain holds.
    const ChildIdentity::MissingSecret missing = m_identity->missingSecret();
    // A pairing whose secret is out of reach still gives the active phase. For example, paired
    // with a locked keychain has no credentials but a missing secret, so the second half of the
    // condition holds.
    m_published->setPhase(m_identity->isPaired() && (hasCredentials() || missing != ChildIdentity::MissingSecret::none)
                              ? Phase::active
                              : Phase::pairing);
    m_identity->followKeychain();
}

void ChildController::keychainRead()
{
    m_identity->keychainRead();
}

// The foreign-pairing check comes last: clearPairing resets the state model, and a load after it
// would bring the stored values back into play.
void ChildController::loadStoredIdentity()
{
    m_identity->load();
    m_session->loadServerOffset();
    m_stateModel->load();
    if (m_identity->pairedElsewhere())
        clearPairing();
}

// Stops activity but clears no pairing, so the stored identity is still there for the next start.
// Usage is flushed with the current time before the parts are stopped.
void ChildController::stop()
{
    Diag::log(QStringLiteral("CHILD_STOP"), QStringLiteral("dừng nhận lệnh"));
    m_identity->stop();
    endBackgroundActivity();
    m_usage.flush(currentTime());
    stopSyncLoop();
    m_miruk.stop();
    m_pairing->stop();
    m_displayTimer.reset();
    m_enforcement->stop();
    m_observers->stop();
}

void ChildController::setUIVisible(bool visible)
{
    // The old timer goes first, so that repeated calls with true leave one timer running and a
    // call with false leaves none.
    m_displayTimer.reset();
    m_published->setNow(currentTime());
    if (!visible)
        return;
    launch(refreshExtraTimeInfo(false));
    // Keeps the published time moving once a second while the interface is visible. The direct
    // update above spares the first view a stale time.
    m_displayTimer = m_scheduler.repeating(1, 0.3, [this] { m_published->setNow(currentTime()); });
}

// Removes what belongs to one pairing: the identity, both forms of the stored PIN verifiers, the
// child state and the marks below. Something new that is stored per pairing has to be cleared here
// too, or the next family would inherit it.
void ChildController::clearPairing()
{
    m_identity->clear();
    m_settings.remove(SettingsKeys::familyPinVerifiersBound);
    m_settings.remove(SettingsKeys::legacyFamilyPinVerifiers);
    m_stateModel->reset();
    forgetIdentityMarks();
}

// Forgets what was last sent and what still waits to be sent, so that a new identity uploads its
// own protection state and inventory and does not deliver the old one's reports.
void ChildController::forgetIdentityMarks()
{
    m_lastProtectionSignature.clear();
    m_lastInventoryUpload.reset();
    m_reports->queue().clear();
}

// Reached when the service rejects the identity or reports the device as removed. The link and
// enforcement are stopped before the stored data goes, so that neither works on a half-cleared
// pairing.
void ChildController::unpairLocally()
{
    stopSyncLoop();
    m_enforcement->stop();
    // Both facts are taken before clearPairing, because the branch below depends on the pairing as
    // it was and the identity is cleared by then.
    const bool wasEnforcing = m_published->enforcing();
    const bool wasSelfEnrolled = m_identity->selfEnrolled();
    clearPairing();
    m_session->setServerRejected(false);
    // A computer enrolled by a parent whose limits were on goes straight back to pairing. A
    // self-enrolled one, or one that was not enforcing, drops its limits and tells listeners that
    // the managed identity is gone.
    if (!wasSelfEnrolled && wasEnforcing) {
        beginPairing();
    } else {
        m_published->setEnforcing(false);
        m_miruk.stop();
        m_published->setPhase(Phase::pairing);
        Q_EMIT managedIdentityRemoved();
    }
    // Emitted last on both branches, so listeners find the new phase already published.
    Q_EMIT pairedStateChanged();
}

void ChildController::notify(const QString &title, const QString &body, const QString &identifier)
{
    // The notifier takes the identifier first, unlike this method, and all three are strings, so
    // the compiler would not catch a swap.
    m_notifier.post(identifier, title, body);
}

void ChildController::evaluate()
{
    m_enforcement->evaluate();
}

void ChildController::enforce(const Platform::RunningApp &app)
{
    m_enforcement->enforce(app);
}

// These notes hold finished text and not text keys, so they cannot be translated again and are
// dropped.
void ChildController::dropLocalizedNotes()
{
    m_published->setExtraTimeNote(std::nullopt);
    m_published->setLastParentAction(std::nullopt);
    m_pairing->clearError();
}

Date ChildController::currentTime() const
{
    return m_clock.now();
}

ParentPinGate::Identity ChildController::pinGateIdentity() const
{
    return {m_identity->familyId(), credentials()};
}

DeviceAPI::Credentials ChildController::credentials() const
{
    return m_identity->credentials();
}

// The flag keeps begin and end in pairs. If enterActive runs twice, the second call does nothing
// and the first reason stays, so a single end releases the activity.
void ChildController::beginBackgroundActivity(const QString &reason)
{
    if (m_holdsBackgroundActivity)
        return;
    m_backgroundActivity.begin(reason);
    m_holdsBackgroundActivity = true;
}

void ChildController::endBackgroundActivity()
{
    if (!m_holdsBackgroundActivity)
        return;
    m_backgroundActivity.end();
    m_holdsBackgroundActivity = false;
}

// The PIN is taken by value because a coroutine can outlive its caller's string. Nothing of the
// controller is used after the wait, so no guarded pointer is needed here.
QCoro::Task<ParentGateDecision::Outcome> ChildController::verifyParentPin(QString pin)
{
    co_return co_await m_pinGate->verify(std::move(pin));
}

QCoro::Task<> ChildController::resetParentPin(QString email, QString password, QString newPin)
{
    co_await m_pinGate->reset(std::move(email), std::move(password), std::move(newPin));
}
