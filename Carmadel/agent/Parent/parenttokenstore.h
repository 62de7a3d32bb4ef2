#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeychainWriter;
class Scheduler;
class Timer;
namespace Platform {
class SecureStore;
class Settings;
}

// The keychain copies of the parent's tokens, kept only while the parent chose
// to stay signed in and only on a computer that is neither managed nor lent
// (a child could read them there).
//
// Until the keychain confirms that it holds the current session's pair, the
// stored tokens count as void (a flag in the settings): the launch neither
// restores void tokens nor a session that a sign-out ended, even when the
// keychain refused to delete it. A refused deletion is tried again while the
// keychain is known to hold a token, and at the next launch.
class ParentTokenStore : public QObject
{
public:
    struct Pair
    {
        QString access;
        QString refresh;
    };

    // The first retry of a refused deletion; each later one waits twice as
    // long, up to the limit.
    static constexpr double retryDelay = 30;
    static constexpr double retryDelayLimit = 30 * 60;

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
    // to be kept here (then the keychain is emptied) or not remembered (the
    // same).
    std::optional<Pair> restore();
    // Stores the tokens: a whole pair for a new session, or a renewed access
    // token with the refresh token when the service rotated it.
    void store(const QString &access, const std::optional<QString> &refresh);
    // The stored tokens are void from now on and deleted.
    void erase();

private:
    bool isVoid() const;
    void setVoid(bool isVoid);
    bool holdsToken() const;
    void deleteBoth(quint64 batch, double nextDelay);
    // Counts the two confirmations of `batch`; the second one ends the void
    // unless a later batch replaced it.
    std::function<void()> confirmation(quint64 batch);

    Platform::Settings &m_settings;
    Platform::SecureStore &m_store;
    Scheduler &m_scheduler;
    KeychainWriter *m_keychain;
    // The last batch that replaced or deleted the pair.
    quint64 m_batch = 0;
    std::unique_ptr<Timer> m_retry;
};
