#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class Scheduler;
class Timer;

namespace Platform {
class SecureStore;
}

// Reads keychain accounts again until the keychain answers for them: a
// locked or absent keychain is waited for, never taken for an empty one. The
// first read may ask the user to unlock it (the one prompt of the session);
// later reads never do. They follow the keychain's word that it opened (no
// more often than growing pauses allow), and a growing pause for a keychain
// that does not tell.
class KeychainWaiter : public QObject
{
    Q_OBJECT
public:
    // Pauses between reads: 5 s, doubling up to 5 minutes.
    static double pauseBefore(int attempt);

    KeychainWaiter(Platform::SecureStore &store, Scheduler &scheduler, QObject *parent = nullptr);
    ~KeychainWaiter() override;

    // Whether the last read of any of `accounts` found the keychain unavailable.
    bool unavailable(const QStringList &accounts) const;
    // Reads `accounts` again after a pause until the keychain answers for
    // the first of them (a store may stay unreadable for an item it does not
    // hold while one of its collections is locked), then calls `answered`
    // once. A wait already running keeps its callback.
    void wait(QStringList accounts, std::function<void()> answered);
    bool isWaiting() const { return m_timer != nullptr || m_reading; }
    // Gives up waiting; a read under way changes nothing when it ends. The
    // store's word that it opened is heard only while a wait is on.
    void stop();

private:
    void opened();
    void arm();
    void read();

    Platform::SecureStore &m_store;
    Scheduler &m_scheduler;
    QStringList m_accounts;
    std::function<void()> m_answered;
    std::unique_ptr<Timer> m_timer;
    int m_attempt = 0;
    bool m_reading = false;
    // The keychain said it opened while a read was under way.
    bool m_openedWhileReading = false;
    // Runs while the keychain's word brought a read on a short while ago.
    std::unique_ptr<Timer> m_openedPause;
    // The keychain spoke again meanwhile.
    bool m_openedPending = false;
    // Reads the keychain's word brought on in this wait.
    int m_openedReads = 0;
    // Counts the waits given up, so that a read of an earlier one is ignored.
    quint64 m_run = 0;
};
