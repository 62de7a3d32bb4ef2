/*
 * Wires the controller to its collaborators and looks after the identity: the device id, the
 * family id and the secrets held in the keychain. loadStoredIdentity reads them; when the keychain
 * cannot be read yet, waitForKeychain leads to keychainAnswered, which reads the secrets again and
 * then sets the phase or starts the child side. clearPairing forgets the identity, and
 * unpairLocally surrounds it with stopping the sync loop and choosing what comes next. The child
 * state, the sync marks and the PIN checks live in helper objects, to which the short methods
 * forward.
 */
#include "childcontroller.h"

#include "childstatemodel.h"
#include "devicesession.h"
#include "keychainwaiter.h"
#include "keychainwriter.h"
#include "syncloop.h"
#include "mirukreminders.h"

#include "Platform/backgroundactivity.h"
#include "Platform/notifier.h"
#include "Platform/securestore.h"
#include "Platform/settings.h"
#include "Platform/workspace.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/apierror.h"
#include "texts/mactext.h"

#include <QUuid>

// Members are initialised in their order of declaration, whatever the order written here;
// m_pinGate dereferences m_session, so m_session has to be declared ahead of it. The callbacks
// capture this and read the fields when they are called, so they see an identity loaded or
// replaced after construction.
ChildController::ChildController(const ChildCollaborators &collaborators, QObject *parent)
    : QObject(parent)
    , m_settings(collaborators.settings)
    , m_secureStore(collaborators.secureStore)
    , m_clock(collaborators.clock)
    , m_scheduler(collaborators.scheduler)
    , m_workspace(collaborators.workspace)
    , m_notifier(collaborators.notifier)
    , m_backgroundActivity(collaborators.backgroundActivity)
    , m_systemEvents(collaborators.systemEvents)
    , m_appCatalog(collaborators.appCatalog)
    , m_deviceInfo(collaborators.deviceInfo)
    , m_launchAgent(collaborators.launchAgent)
    , m_shell(collaborators.shell)
    , m_serviceBaseURL(collaborators.serviceBaseURL)
    , m_reportQueue(collaborators.settings)
    , m_stateModel(new ChildStateModel(collaborators.settings, collaborators.paths, this))
    , m_session(new DeviceSession(collaborators.serviceBaseURL, collaborators.settings, collaborators.clock, this))
    , m_keychain(new KeychainWriter(collaborators.secureStore, this))
    , m_pinGate(new ParentPinGate(*m_session, collaborators.settings, collaborators.clock,
                                  [this] { return ParentPinGate::Identity{m_familyId, credentials()}; }, this))
    , m_keychainWaiter(new KeychainWaiter(collaborators.secureStore, collaborators.scheduler, this))
    , m_syncLoop(new SyncLoop(collaborators.scheduler, collaborators.clock, collaborators.networkMonitor,
                              {
                                  [this] { return realtimeURL(); },
                                  [this](const QJsonObject &message) { handleRealtime(message); },
                                  [this](RealtimeClient::Status status) { connectionChanged(status); },
                                  [this] { launch(syncPolicy()); },
                                  [this] { launch(pollPendingThenHeartbeat()); },
                                  [this] { launch(sendHeartbeat()); },
                                  [this] {
                                      // A separate policy fetch is needed only while heartbeats do
                                      // not bring the policy version.
                                      if (!m_heartbeatCarriesPolicyVersion)
                                          launch(syncPolicy());
                                  },
                                  [this] { launch(syncAll()); },
                              },
                              this))
    , m_now(collaborators.clock.now())
    , m_usage(collaborators.settings, collaborators.clock)
    , m_miruk(collaborators.miruk)
{
    // Both hooks forget the identity; the second also tells the child, once the identity is gone.
    m_session->setHooks({
        [this] { unpairLocally(); },
        [this] {
            unpairLocally();
            notify(QStringLiteral("Carmadel"), MacText::t(QStringLiteral("child.removed")),
                   QStringLiteral("device-removed"));
        },
    });
    // These values live in helper objects and bypass publish(), so each connection repeats its
    // order by hand: the field's own signal first, then changed().
    connect(m_stateModel, &ChildStateModel::stateChanged, this, [this] {
        Q_EMIT stateChanged();
        Q_EMIT changed();
    });
    connect(m_session, &DeviceSession::lastSyncAtChanged, this, [this] {
        Q_EMIT lastSyncAtChanged();
        Q_EMIT changed();
    });
    connect(m_session, &DeviceSession::serverRejectedChanged, this, [this] {
        Q_EMIT serverRejectedChanged();
        Q_EMIT changed();
    });
}

ChildController::~ChildController() = default;

std::optional<Date> ChildController::lastSyncAt() const
{
    return m_session->lastSyncAt();
}

bool ChildController::serverRejected() const
{
    return m_session->serverRejected();
}

const ChildState &ChildController::state() const
{
    return m_stateModel->state();
}

double ChildController::serverOffset() const
{
    return m_session->serverOffset();
}

bool ChildController::hasCredentials() const
{
    return !m_secret.isEmpty() && !m_familyId.isEmpty();
}

void ChildController::loadIdentityForParent()
{
    loadStoredIdentity();
    setEnforcing(false);
    setIsSolo(false);
    const bool awaiting = awaitingKeychain();
    // A paired computer whose keychain cannot be read yet counts as active, so it does not fall
    // back to the pairing screen. With a readable keychain and no secret in it, the phase is
    // pairing.
    setPhase(m_settings.boolean(SettingsKeys::isPaired) && (hasCredentials() || awaiting) ? Phase::active
                                                                                         : Phase::pairing);
    // With false, the answer only sets the phase and starts nothing.
    if (awaiting)
        waitForKeychain(false);
}

bool ChildController::awaitingKeychain() const
{
    // The family id and the paired flag say that a secret should exist, so its absence is taken as
    // temporary only when the keychain itself is unavailable. The keychain is asked last, after
    // the cheaper tests.
    return m_secret.isEmpty() && !m_familyId.isEmpty() && m_settings.boolean(SettingsKeys::isPaired)
        && m_keychainWaiter->unavailable({SettingsKeys::deviceSecretAccount});
}

void ChildController::waitForKeychain(bool start)
{
    // A request to start is kept: a wait with true followed by one with false still starts the
    // child side when the keychain answers.
    m_startOnceKeychainAnswers = m_startOnceKeychainAnswers || start;
    m_keychainWaiter->wait({SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount},
                           [this] { keychainAnswered(); });
}

void ChildController::keychainAnswered()
{
    m_secret = migratedSecret(SettingsKeys::deviceSecretAccount, SettingsKeys::legacySharedSecret);
    m_pendingSecret = migratedSecret(SettingsKeys::pendingSecretAccount, SettingsKeys::legacyPendingSecret);
    // Cleared before either start below, so that a later wait does not inherit this request.
    const bool start = std::exchange(m_startOnceKeychainAnswers, false);
    if (start && hasCredentials())
        enterActive();
    else if (start)
        beginPairing();
    else
        setPhase(hasCredentials() ? Phase::active : Phase::pairing);
}

void ChildController::loadStoredIdentity()
{
    loadDeviceId();
    m_familyId = m_settings.string(SettingsKeys::familyId).value_or(QString());
    setChildName(m_settings.string(SettingsKeys::childName).value_or(QString()));
    m_secret = migratedSecret(SettingsKeys::deviceSecretAccount, SettingsKeys::legacySharedSecret);
    m_pendingSecret = migratedSecret(SettingsKeys::pendingSecretAccount, SettingsKeys::legacyPendingSecret);
    m_session->loadServerOffset();
    setSelfEnrolled(m_settings.boolean(SettingsKeys::selfEnrolled));
    m_stateModel->load();

    // Comes after the loading, so that clearPairing also empties the fields and the child state
    // just filled. Only host names are compared: another port or path on the same host keeps the
    // pairing, and so does a missing stored host.
    const auto pairedHost = m_settings.string(SettingsKeys::pairedServerHost);
    if (pairedHost && *pairedHost != m_serviceBaseURL.host())
        clearPairing();
}

void ChildController::loadDeviceId()
{
    const QString storedId = m_settings.string(SettingsKeys::deviceId).value_or(QString());
    // An empty stored id counts as none. A new one is written at once, so the next launch finds
    // the same id.
    if (!storedId.isEmpty()) {
        setDeviceId(storedId);
    } else {
        setDeviceId(QStringLiteral("dev_mac_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
        m_settings.setString(SettingsKeys::deviceId, m_deviceId);
    }
}

QString ChildController::migratedSecret(const QString &account, const QString &legacyKey)
{
    // The keychain wins; the old settings entry is looked at only when the keychain gives nothing.
    if (const auto stored = m_secureStore.get(account))
        return *stored;
    const auto legacy = m_settings.string(legacyKey);
    if (!legacy)
        return {};
    // An empty entry holds no secret, so it is dropped without being written to the keychain.
    if (legacy->isEmpty()) {
        m_settings.remove(legacyKey);
        return {};
    }
    // The plain copy goes only once the keychain holds the secret (and only
    // when nothing replaced it meanwhile).
    m_keychain->write(account, *legacy, [this, legacyKey, secret = *legacy] {
        if (m_settings.string(legacyKey) == secret)
            m_settings.remove(legacyKey);
    });
    // The caller gets the plain copy whether or not the keychain write has gone through.
    return *legacy;
}

void ChildController::storeSecret(const QString &account, std::optional<QString> value)
{
    m_keychain->write(account, std::move(value));
}

void ChildController::stop()
{
    Diag::log(QStringLiteral("CHILD_STOP"), QStringLiteral("dừng nhận lệnh"));
    // Ends the wait and drops the request to start, so a late keychain answer cannot start the
    // child side again after a stop.
    m_keychainWaiter->stop();
    m_startOnceKeychainAnswers = false;
    endBackgroundActivity();
    m_usage.flush(currentTime());
    stopSyncLoop();
    m_miruk.stop();
    endPairing();
    m_displayTimer.reset();
    m_boundaryTimer.reset();
    removeSystemObservers();
}

void ChildController::setUIVisible(bool visible)
{
    // The old timer goes first, so repeated calls leave at most one running. The time is then
    // refreshed on hiding too, not only on showing.
    m_displayTimer.reset();
    setNow(currentTime());
    if (!visible)
        return;
    launch(refreshExtraTimeInfo(false));
    m_displayTimer = m_scheduler.repeating(1, 0.3, [this] { setNow(currentTime()); });
}

void ChildController::clearPairing()
{
    // SettingsKeys::deviceId is left out on purpose of this list: the computer keeps its id and
    // can pair again under it.
    for (const QLatin1StringView key :
         {SettingsKeys::isPaired, SettingsKeys::familyId, SettingsKeys::childId, SettingsKeys::childName,
          SettingsKeys::legacySharedSecret, SettingsKeys::legacyPendingSecret, SettingsKeys::pairedServerHost,
          SettingsKeys::legacyDeviceScheduleRules, SettingsKeys::legacyDevicePolicyVersion,
          SettingsKeys::selfEnrolled, SettingsKeys::legacyFamilyPinVerifiers})
        m_settings.remove(key);
    // A wait still open would read the secrets again and might start the child side for the
    // identity being forgotten.
    m_keychainWaiter->stop();
    m_startOnceKeychainAnswers = false;
    // No value means delete. Both keychain items have to go, because migratedSecret would
    // otherwise load them again at the next start.
    storeSecret(SettingsKeys::deviceSecretAccount, std::nullopt);
    storeSecret(SettingsKeys::pendingSecretAccount, std::nullopt);
    setSelfEnrolled(false);
    m_settings.remove(SettingsKeys::familyPinVerifiersBound);
    m_settings.remove(SettingsKeys::legacyFamilyPinVerifiers);
    // Removing the settings does not touch the fields, so they are emptied as well; from here on
    // hasCredentials is false.
    m_familyId.clear();
    m_secret.clear();
    m_pendingSecret.clear();
    setChildName(QString());
    m_stateModel->reset();
    forgetIdentityMarks();
}

void ChildController::forgetIdentityMarks()
{
    m_lastProtectionSignature.clear();
    m_lastInventoryUpload.reset();
    // The queued reports belong to the old family; left in place, the next flush would send them
    // with the credentials of the new identity.
    m_reportQueue.clear();
}

void ChildController::unpairLocally()
{
    stopSyncLoop();
    m_boundaryTimer.reset();
    // Both flags are read before clearPairing, which resets the self-enrolled one; read
    // afterwards, it would be false each time.
    const bool wasEnforcing = m_enforcing;
    const bool wasSelfEnrolled = m_selfEnrolled;
    clearPairing();
    // The rejection concerned the identity just forgotten and must not mark the next one.
    m_session->setServerRejected(false);
    // Only a computer that was enforcing and was not self-enrolled goes straight on to a new code.
    // One that was enforcing but self-enrolled, or was not enforcing at all, stops its limits and
    // reports through onManagedIdentityRemoved instead.
    if (!wasSelfEnrolled && wasEnforcing) {
        beginPairing();
    } else {
        setEnforcing(false);
        m_miruk.stop();
        setPhase(Phase::pairing);
        if (onManagedIdentityRemoved)
            onManagedIdentityRemoved();
    }
    // Called last on both paths, when the old identity is gone and the next step has been chosen.
    if (onPairedStateChange)
        onPairedStateChange();
}

void ChildController::notify(const QString &title, const QString &body, const QString &identifier)
{
    // The notifier takes the identifier first, while notify takes it last; all three are strings,
    // so a swapped order would still compile.
    m_notifier.post(identifier, title, body);
}

void ChildController::dropLocalizedNotes()
{
    // These are stored as finished sentences and cannot be translated afterwards, so they are
    // dropped.
    setExtraTimeNote(std::nullopt);
    setLastParentAction(std::nullopt);
    setPairingError(std::nullopt);
}

Date ChildController::currentTime() const
{
    return m_clock.now();
}

DeviceAPI::Credentials ChildController::credentials() const
{
    return {m_deviceId, m_secret};
}

void ChildController::beginBackgroundActivity(const QString &reason)
{
    // The flag pairs each begin with one end. A second begin while one is held does nothing, and
    // the first reason stays in force.
    if (m_holdsBackgroundActivity)
        return;
    m_backgroundActivity.begin(reason);
    m_holdsBackgroundActivity = true;
}

void ChildController::endBackgroundActivity()
{
    // stop calls this whether or not an activity is held, so an end without a begin has to be
    // harmless.
    if (!m_holdsBackgroundActivity)
        return;
    m_backgroundActivity.end();
    m_holdsBackgroundActivity = false;
}

QCoro::Task<ParentGateDecision::Outcome> ChildController::verifyParentPin(QString pin)
{
    // Not a coroutine itself: the gate's own task is handed to the caller, who awaits it directly.
    return m_pinGate->verify(std::move(pin));
}

QCoro::Task<> ChildController::resetParentPin(QString email, QString password, QString newPin)
{
    // Handed on in the same way, so an error thrown inside the gate's task reaches whoever awaits
    // it.
    return m_pinGate->reset(std::move(email), std::move(password), std::move(newPin));
}
