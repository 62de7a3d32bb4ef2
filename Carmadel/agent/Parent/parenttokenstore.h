#pragma once

#include "Platform/securestore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeychainWriter;
class Scheduler;
class Timer;
namespace Platform {
class Settings;
}

// The keychain copies of the parent's tokens, kept only while the parent chose
// to stay signed in and only on a computer that is neither managed nor lent
// (a child could read them there).
//
// Until the keychain confirms that it holds the current session's pair, the
// stored tokens count as void (a flag in the settings): the launch neither
// restores void tokens nor a session that a sign-out ended, even when the
// keychain refused to delete it. A refused deletion is tried again without a
// prompt: when the keychain tells that it opened, and at the next launch;
// never on a timer alone, which would ask the user again behind their back.
class ParentTokenStore : public QObject
{
    Q_OBJECT
public:
    struct Pair
    {
        QString access;
        QString refresh;
    };

    // The least time between two retries of a refused deletion: a keychain
    // that tells again and again that it opened brings a retry on at most
    // this often, twice as long after each retry, up to the limit.
    static constexpr double retryPause = 30;
    static constexpr double retryPauseLimit = 30 * 60;

    ParentTokenStore(Platform::Settings &settings, Platform::SecureStore &store, Scheduler &scheduler,
                     QObject *parent = nullptr);
    ~ParentTokenStore() override;

    // Whether this computer may keep parent tokens at all.
    std::function<bool()> keychainAllowed = [] { return true; };

    // The parent chose to stay signed in and this computer may keep the tokens.
    bool remembers() const;
    // Keeps the parent's choice; without it the keychain is emptied.
    void setRemember(bool remember);
    // The pair to restore at launch: none when it is incomplete, void, not
    // to be kept here (then the keychain is emptied, without a prompt) or not
    // remembered (the same).
    std::optional<Pair> restore();
    // Stores the tokens: a whole pair for a new session, or a renewed access
    // token with the refresh token when the service rotated it.
    void store(const QString &access, const std::optional<QString> &refresh);
    // The stored tokens are void from now on and deleted; the keychain may
    // ask the user to unlock it when `prompt` allows.
    void erase(Platform::SecureStore::Prompt prompt = Platform::SecureStore::Prompt::allowed);

Q_SIGNALS:
    // The keychain refused a deletion the parent's act asked for (they
    // dismissed its prompt): the tokens stay stored, void, until a retry
    // deletes them.
    void stillStored();

private:
    bool isVoid() const;
    void setVoid(bool isVoid);
    void deleteBoth(quint64 batch, Platform::SecureStore::Prompt prompt);
    // Counts the two confirmations of `batch`; the second one ends the void
    // unless a later batch replaced it.
    std::function<void()> confirmation(quint64 batch);
    std::function<void()> refusal(quint64 batch, Platform::SecureStore::Prompt prompt);
    void retryWhenOpened(quint64 batch);
    void opened();
    void retry();
    void stopRetrying();

    Platform::Settings &m_settings;
    Platform::SecureStore &m_store;
    Scheduler &m_scheduler;
    KeychainWriter *m_keychain;
    // The last batch that replaced or deleted the pair.
    quint64 m_batch = 0;
    // The batch whose refused deletion waits for the keychain to open.
    std::optional<quint64> m_refusedBatch;
    // The parent was told of this batch's refusal.
    std::optional<quint64> m_toldBatch;
    // Runs while a retry was made a short while ago.
    std::unique_ptr<Timer> m_retryPause;
    double m_nextPause = retryPause;
    bool m_openedInPause = false;
};
