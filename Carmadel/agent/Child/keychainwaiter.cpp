#include "keychainwaiter.h"

#include "Platform/securestore.h"
#include "base/diag.h"
#include "base/scheduler.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>
#include <utility>

double KeychainWaiter::pauseBefore(int attempt)
{
    return std::min(5.0 * double(1 << std::clamp(attempt, 0, 6)), 300.0);
}

KeychainWaiter::KeychainWaiter(Platform::SecureStore &store, Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_scheduler(scheduler)
{
}

KeychainWaiter::~KeychainWaiter()
{
    stop();
}

bool KeychainWaiter::unavailable(const QStringList &accounts) const
{
    return std::any_of(accounts.begin(), accounts.end(), [this](const QString &account) {
        return m_store.itemState(account) == Platform::SecureStore::ItemState::unavailable;
    });
}

void KeychainWaiter::wait(QStringList accounts, std::function<void()> answered)
{
    if (isWaiting())
        return;
    m_accounts = std::move(accounts);
    m_answered = std::move(answered);
    m_attempt = 0;
    // Heard only while waiting.
    m_store.whenOpened(this, [this] { opened(); });
    m_openedReads = 0;
    arm();
}

void KeychainWaiter::stop()
{
    if (m_answered)
        m_store.whenOpened(this, {});
    ++m_run;
    m_timer.reset();
    m_openedPause.reset();
    m_openedPending = false;
    m_reading = false;
    m_answered = {};
}

void KeychainWaiter::opened()
{
    // The keychain's word cuts a pause short, or has the read under way
    // (which may have asked before the keychain opened) followed at once;
    // but a keychain that keeps telling and still does not answer is read
    // no more often than the growing pauses allow.
    if (m_openedPause) {
        m_openedPending = true;
        return;
    }
    m_openedPause = m_scheduler.singleShot(pauseBefore(m_openedReads++), 1, [this] {
        m_openedPause.reset();
        if (std::exchange(m_openedPending, false))
            opened();
    });
    if (m_timer)
        read();
    else
        m_openedWhileReading = true;
}

void KeychainWaiter::arm()
{
    const double pause = pauseBefore(m_attempt++);
    Diag::log(QStringLiteral("KEYCHAIN_UNAVAILABLE"),
              QStringLiteral("chưa đọc được keychain, thử lại sau %1 giây").arg(pause));
    m_timer = m_scheduler.singleShot(pause, 1, [this] { read(); });
}

void KeychainWaiter::read()
{
    m_timer.reset();
    m_reading = true;
    m_openedWhileReading = false;
    // Only the first read of a wait may prompt; the store itself prompts at
    // most once while it lives.
    const auto prompt = m_attempt == 1 ? Platform::SecureStore::Prompt::allowed : Platform::SecureStore::Prompt::never;
    [](QPointer<KeychainWaiter> self, quint64 run, Platform::SecureStore::Prompt readPrompt) -> QCoro::Task<> {
        co_await self->m_store.load(self->m_accounts, readPrompt);
        if (!self || run != self->m_run)
            co_return;
        self->m_reading = false;
        // The first account is the one waited for; the others are read along.
        if (self->unavailable({self->m_accounts.constFirst()})) {
            if (self->m_openedWhileReading)
                self->read();
            else
                self->arm();
            co_return;
        }
        Diag::log(QStringLiteral("KEYCHAIN_BACK"), QStringLiteral("đã đọc được keychain"));
        self->m_store.whenOpened(self.data(), {});
        self->m_openedPause.reset();
        self->m_openedPending = false;
        const std::function<void()> answered = std::exchange(self->m_answered, {});
        answered();
    }(QPointer(this), m_run, prompt);
}
