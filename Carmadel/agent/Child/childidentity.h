#pragma once

#include "server/deviceapi.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class KeychainWaiter;
class KeychainWriter;
class Scheduler;

namespace Platform {
class SecureStore;
class Settings;
}

// Who this child computer is: its device id (which outlives every pairing),
// the family, the child's name, the shared secret and the secret of a pairing
// under way, in the settings and the keychain. Secrets of earlier versions
// move from the settings into the keychain; a keychain that cannot be read
// yet is waited for, never taken for an empty one.
class ChildIdentity : public QObject
{
    Q_OBJECT

public:
    ChildIdentity(Platform::Settings &settings, Platform::SecureStore &secureStore, Scheduler &scheduler,
                  QString serverHost, QObject *parent = nullptr);

    QString deviceId() const { return m_deviceId; }
    QString familyId() const { return m_familyId; }
    QString childName() const { return m_childName; }
    QString secret() const { return m_secret; }
    QString pendingSecret() const { return m_pendingSecret; }
    bool selfEnrolled() const { return m_selfEnrolled; }
    // The shared secret and the family id are both known.
    bool hasCredentials() const { return !m_secret.isEmpty() && !m_familyId.isEmpty(); }
    DeviceAPI::Credentials credentials() const { return {m_deviceId, m_secret}; }
    // Marked paired in the settings.
    bool isPaired() const;
    // A pairing kept in the settings: the paired mark, the family and the
    // device id. It makes the computer a managed one whether or not the
    // keychain can be read; the secret only opens the service calls.
    bool hasStoredPairing() const;
    // Paired with a server other than this build's.
    bool pairedElsewhere() const;
    // Whether a pairing confirmed into `familyId` may take this computer:
    // while a pairing is stored, only its own family takes it back.
    bool accepts(const QString &familyId) const;
    // Keeps a confirmation into another family that was refused, until the
    // stored family has been told of it.
    void noteRefusedPairing(const QString &familyId);
    // The family whose confirmation was refused, while the stored family
    // has not been told.
    std::optional<QString> refusedPairing() const;
    // The stored family was told of the refusal of `familyId`.
    void refusalReported(const QString &familyId);

    // Reads the identity; a device id is made and stored when there is none.
    void load();
    // The keychain was read after the identity was loaded: takes the
    // secrets it holds, unless newer ones were set meanwhile (a pending
    // secret of a code issued since, a pairing forgotten since). A keychain
    // that turned out unavailable is read again until it answers.
    void keychainRead();
    // Reads the device id alone, making and storing one when there is none.
    void loadDeviceId();
    // Why a stored pairing has no secret at hand, if it has none.
    enum class MissingSecret {
        none,
        // The keychain was not read yet.
        keychainUnread,
        // The keychain was read and is locked, not running or not answering.
        keychainUnavailable,
        // The keychain answered without the secret (the user deleted it):
        // only a new pairing brings one.
        keychainLacksIt,
    };
    MissingSecret missingSecret() const;

    // What the child's screen says of a stored pairing that has no secret at
    // hand: its keychain is locked, or a parent must pair it again.
    enum class KeychainNote { none, locked, pairAgain };
    KeychainNote keychainNote() const { return m_keychainNote; }
    // Notes what the keychain holds. Only a keychain found unavailable is
    // read again until it answers: before the first read there is nothing to
    // wait for.
    void followKeychain();
    // An active computer enforces its stored limits whatever its keychain
    // holds; its link to the service waits while the secret is unread or
    // unavailable (an unavailable keychain is read again until it answers).
    // Notes what the keychain holds; true while the link waits.
    bool holdServiceForKeychain();

    // Stores the shared secret of a confirmed pairing in the keychain, in
    // turn with the writes asked before; true once the keychain holds it.
    QCoro::Task<bool> keepSecret(QString secret);
    // The identity of a confirmed pairing, whose secret the keychain holds:
    // in memory and the settings; the pending secret goes.
    void store(const QString &familyId, const QString &childName, const QString &secret);
    // The secret that came with a pairing code.
    void storePendingSecret(const QString &secret);
    // The identity the parent console enrolled this computer with.
    void storeSelfEnrolled(const QString &deviceId, const QString &familyId, const QString &childName,
                           const QString &secret);
    // Forgets the pairing in the stores and in memory; the device id stays.
    void clear();
    // Gives up waiting for the keychain.
    void stop();

Q_SIGNALS:
    void deviceIdChanged();
    void childNameChanged();
    void selfEnrolledChanged();
    void keychainNoteChanged();
    // The keychain answered while the link to the service waited for it:
    // the secret, if the keychain holds it, is at hand.
    void keychainAnsweredForService();

private:
    void readSecrets();
    // Reads the secrets again once the keychain answers; a wait under way
    // goes on.
    void waitForKeychain();
    void keychainAnswered();
    void noteKeychain();
    // The keychain item, or a secret of an earlier version kept in the
    // settings, which moves into the keychain.
    QString migratedSecret(const QString &account, const QString &legacyKey);
    void setDeviceId(const QString &id);
    void setChildName(const QString &name);
    void setSelfEnrolled(bool enrolled);

    Platform::Settings &m_settings;
    Platform::SecureStore &m_secureStore;
    const QString m_serverHost;
    KeychainWriter *m_keychain;
    // The accounts whose secret of an earlier version was written to the
    // keychain in this launch.
    QSet<QString> m_migrating;
    KeychainWaiter *m_keychainWaiter;
    QString m_deviceId;
    QString m_familyId;
    QString m_childName;
    QString m_secret;
    QString m_pendingSecret;
    bool m_selfEnrolled = false;
    KeychainNote m_keychainNote = KeychainNote::none;
    // The link to the service waits for the keychain to answer.
    bool m_serviceAwaitsKeychain = false;
};
