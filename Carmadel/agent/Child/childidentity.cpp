/*
 * Keeps a computer's pairing in the settings and its secrets in the keychain, with copies in
 * memory that the getters return. load() fills those copies; when a stored pairing then has no
 * secret, missingSecret() tells why, and that answer decides the note on the screen, whether to
 * wait for the keychain and whether the service link is held. A new pairing goes through
 * keepSecret() and then store(), while storeSelfEnrolled() does both steps itself. Signals report
 * changes of the values in memory and the end of a held link's wait.
 */
#include "childidentity.h"

#include "keychainwaiter.h"
#include "keychainwriter.h"

#include "Platform/securestore.h"
#include "Platform/settings.h"
#include "base/diag.h"
#include "base/settingskeys.h"

#include <QUuid>

#include <utility>

// Leaves the identity empty in memory until load() or loadDeviceId() runs.
ChildIdentity::ChildIdentity(Platform::Settings &settings, Platform::SecureStore &secureStore, Scheduler &scheduler,
                             QString serverHost, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_secureStore(secureStore)
    , m_serverHost(std::move(serverHost))
    , m_keychain(new KeychainWriter(secureStore, this))
    , m_keychainWaiter(new KeychainWaiter(secureStore, scheduler, this))
{
}

bool ChildIdentity::isPaired() const
{
    return m_settings.boolean(SettingsKeys::isPaired);
}

bool ChildIdentity::hasStoredPairing() const
{
    // The mark comes from the settings but both ids from memory, so this is false before load()
    // even on a paired computer.
    return isPaired() && !m_familyId.isEmpty() && !m_deviceId.isEmpty();
}

bool ChildIdentity::pairedElsewhere() const
{
    const auto pairedHost = m_settings.string(SettingsKeys::pairedServerHost);
    // A pairing stored without a host counts as one made here.
    return pairedHost && *pairedHost != m_serverHost;
}

bool ChildIdentity::accepts(const QString &familyId) const
{
    // With family A stored, A is accepted and B is not; with no stored pairing, either is.
    return !hasStoredPairing() || familyId == m_familyId;
}

void ChildIdentity::noteRefusedPairing(const QString &familyId)
{
    // There is one slot, so a later refusal replaces an earlier one.
    m_settings.setString(SettingsKeys::refusedPairingFamily, familyId);
}

std::optional<QString> ChildIdentity::refusedPairing() const
{
    return m_settings.string(SettingsKeys::refusedPairingFamily);
}

void ChildIdentity::refusalReported(const QString &familyId)
{
    // A refusal noted while the report was on its way is told next time.
    if (refusedPairing() == familyId)
        m_settings.remove(SettingsKeys::refusedPairingFamily);
}

void ChildIdentity::load()
{
    loadDeviceId();
    m_familyId = m_settings.string(SettingsKeys::familyId).value_or(QString());
    setChildName(m_settings.string(SettingsKeys::childName).value_or(QString()));
    // An empty secret after this does not mean the pairing is lost; missingSecret() tells the
    // cases apart.
    readSecrets();
    setSelfEnrolled(m_settings.boolean(SettingsKeys::selfEnrolled));
}

void ChildIdentity::loadDeviceId()
{
    const QString storedId = m_settings.string(SettingsKeys::deviceId).value_or(QString());
    if (!storedId.isEmpty()) {
        setDeviceId(storedId);
    } else {
        setDeviceId(QStringLiteral("dev_mac_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
        // Stored at once, so that the next launch finds the same id instead of making another.
        m_settings.setString(SettingsKeys::deviceId, m_deviceId);
    }
}

void ChildIdentity::keychainRead()
{
    // The stored pairing is checked so that a pairing forgotten since load() does not get its
    // secret back.
    if (m_secret.isEmpty() && hasStoredPairing())
        m_secret = migratedSecret(SettingsKeys::deviceSecretAccount, SettingsKeys::legacySharedSecret);
    if (m_pendingSecret.isEmpty())
        m_pendingSecret = migratedSecret(SettingsKeys::pendingSecretAccount, SettingsKeys::legacyPendingSecret);
    if (missingSecret() != MissingSecret::keychainUnavailable) {
        keychainAnswered();
        return;
    }
    // Noted before the wait starts, so that the screen can say the keychain is locked in the
    // meantime.
    noteKeychain();
    waitForKeychain();
}

void ChildIdentity::readSecrets()
{
    m_secret = migratedSecret(SettingsKeys::deviceSecretAccount, SettingsKeys::legacySharedSecret);
    m_pendingSecret = migratedSecret(SettingsKeys::pendingSecretAccount, SettingsKeys::legacyPendingSecret);
}

QString ChildIdentity::migratedSecret(const QString &account, const QString &legacyKey)
{
    // A keychain item wins over a copy left in the settings.
    if (const auto stored = m_secureStore.get(account))
        return *stored;
    const auto legacy = m_settings.string(legacyKey);
    if (!legacy)
        return {};
    // An empty copy holds no secret to move, so it is dropped and never written to the keychain.
    if (legacy->isEmpty()) {
        m_settings.remove(legacyKey);
        return {};
    }
    // The plain copy goes only once the keychain holds the secret (and only
    // when nothing replaced it meanwhile). It is written once a launch: a
    // keychain that refused it (its prompt cancelled) is not asked again
    // until the next launch, when the copy in the settings is still there.
    if (m_migrating.contains(account))
        return *legacy;
    m_migrating.insert(account);
    m_keychain->write(account, *legacy, [this, legacyKey, secret = *legacy] {
        if (m_settings.string(legacyKey) == secret)
            m_settings.remove(legacyKey);
    });
    // Returned without waiting for the write, so the secret is usable even if the keychain refuses
    // it.
    return *legacy;
}

ChildIdentity::MissingSecret ChildIdentity::missingSecret() const
{
    // Without a stored pairing no secret is expected, so none is missing.
    if (!m_secret.isEmpty() || !hasStoredPairing())
        return MissingSecret::none;
    switch (m_secureStore.itemState(SettingsKeys::deviceSecretAccount)) {
    case Platform::SecureStore::ItemState::unread:
        return MissingSecret::keychainUnread;
    case Platform::SecureStore::ItemState::unavailable:
        return MissingSecret::keychainUnavailable;
    case Platform::SecureStore::ItemState::found:
    // Both states mean that the keychain answered while memory still has no secret, so waiting
    // longer would not help.
    case Platform::SecureStore::ItemState::notFound:
        break;
    }
    return MissingSecret::keychainLacksIt;
}

void ChildIdentity::followKeychain()
{
    noteKeychain();
    if (missingSecret() == MissingSecret::keychainUnavailable)
        waitForKeychain();
    else
        stop();
}

bool ChildIdentity::holdServiceForKeychain()
{
    noteKeychain();
    const MissingSecret missing = missingSecret();
    // Set afresh on each call: once the secret is at hand, a later call also ends an earlier hold.
    m_serviceAwaitsKeychain = missing == MissingSecret::keychainUnread || missing == MissingSecret::keychainUnavailable;
    if (!m_serviceAwaitsKeychain)
        return false;
    Diag::log(QStringLiteral("CHILD_WAITS_KEYCHAIN"),
              QStringLiteral("giữ giới hạn đã lưu, chờ keychain để kết nối máy chủ"));
    // A keychain not read yet answers through the read of the start-up
    // (keychainRead); an unavailable one is read again until it answers.
    if (missing == MissingSecret::keychainUnavailable)
        waitForKeychain();
    return true;
}

void ChildIdentity::waitForKeychain()
{
    // Unlike keychainRead(), the callback replaces both secrets in memory with whatever the stores
    // hold by then.
    m_keychainWaiter->wait({SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount}, [this] {
        readSecrets();
        keychainAnswered();
    });
}

void ChildIdentity::keychainAnswered()
{
    noteKeychain();
    // A link that did not wait, or was started since, is not started again.
    if (std::exchange(m_serviceAwaitsKeychain, false))
        Q_EMIT keychainAnsweredForService();
}

void ChildIdentity::noteKeychain()
{
    KeychainNote note = KeychainNote::none;
    switch (missingSecret()) {
    case MissingSecret::none:
    // An unread keychain gives no note, because nothing is known yet that the child should be
    // told.
    case MissingSecret::keychainUnread:
        break;
    case MissingSecret::keychainUnavailable:
        note = KeychainNote::locked;
        break;
    case MissingSecret::keychainLacksIt:
        note = KeychainNote::pairAgain;
        break;
    }
    if (note == m_keychainNote)
        return;
    m_keychainNote = note;
    Q_EMIT keychainNoteChanged();
}

QCoro::Task<bool> ChildIdentity::keepSecret(QString secret)
{
    // Await this before store(), which marks the computer paired but does not write the shared
    // secret to the keychain itself.
    co_return co_await m_keychain->written(SettingsKeys::deviceSecretAccount, std::move(secret));
}

void ChildIdentity::store(const QString &familyId, const QString &childName, const QString &secret)
{
    m_familyId = familyId;
    m_secret = secret;
    m_pendingSecret.clear();
    setChildName(childName);
    m_settings.setString(SettingsKeys::familyId, familyId);
    m_settings.setString(SettingsKeys::childName, childName);
    m_settings.setBoolean(SettingsKeys::isPaired, true);
    m_settings.setString(SettingsKeys::pairedServerHost, m_serverHost);
    m_keychain->write(SettingsKeys::pendingSecretAccount, std::nullopt);
    // A copy left here would come back as the pending secret at the next load(), through
    // migratedSecret().
    m_settings.remove(SettingsKeys::legacyPendingSecret);
}

void ChildIdentity::storePendingSecret(const QString &secret)
{
    m_pendingSecret = secret;
    m_keychain->write(SettingsKeys::pendingSecretAccount, secret);
}

void ChildIdentity::storeSelfEnrolled(const QString &deviceId, const QString &familyId, const QString &childName,
                                      const QString &secret)
{
    setDeviceId(deviceId);
    m_settings.setString(SettingsKeys::deviceId, deviceId);
    // Needed here because store() leaves the shared secret to its caller; the result of the write
    // is not awaited.
    m_keychain->write(SettingsKeys::deviceSecretAccount, secret);
    store(familyId, childName, secret);
    setSelfEnrolled(true);
    m_settings.setBoolean(SettingsKeys::selfEnrolled, true);
}

void ChildIdentity::clear()
{
    for (const QLatin1StringView key :
         {SettingsKeys::isPaired, SettingsKeys::familyId, SettingsKeys::childId, SettingsKeys::childName,
          SettingsKeys::legacySharedSecret, SettingsKeys::legacyPendingSecret, SettingsKeys::pairedServerHost,
          SettingsKeys::legacyDeviceScheduleRules, SettingsKeys::legacyDevicePolicyVersion, SettingsKeys::selfEnrolled,
          SettingsKeys::legacyFamilyPinVerifiers, SettingsKeys::refusedPairingFamily})
        m_settings.remove(key);
    // Ends the wait before the secrets are forgotten, since its callback would read them from the
    // stores again.
    stop();
    m_keychain->write(SettingsKeys::deviceSecretAccount, std::nullopt);
    m_keychain->write(SettingsKeys::pendingSecretAccount, std::nullopt);
    setSelfEnrolled(false);
    m_familyId.clear();
    m_secret.clear();
    m_pendingSecret.clear();
    setChildName(QString());
    // Comes last: with the paired mark gone no secret is missing, so a locked or pair-again note
    // is withdrawn.
    noteKeychain();
}

void ChildIdentity::stop()
{
    m_keychainWaiter->stop();
}

void ChildIdentity::setDeviceId(const QString &id)
{
    // An unchanged id emits nothing, so loading the same identity again is silent; the setters
    // below work alike.
    if (id == m_deviceId)
        return;
    m_deviceId = id;
    Q_EMIT deviceIdChanged();
}

void ChildIdentity::setChildName(const QString &name)
{
    if (name == m_childName)
        return;
    m_childName = name;
    Q_EMIT childNameChanged();
}

void ChildIdentity::setSelfEnrolled(bool enrolled)
{
    if (enrolled == m_selfEnrolled)
        return;
    // Changes memory only; callers write or remove the stored flag themselves.
    m_selfEnrolled = enrolled;
    Q_EMIT selfEnrolledChanged();
}
