/*
 * Writes and deletes the stored token pair as numbered batches. store with a whole pair and erase
 * both take a new m_batch and queue one keychain write per account; the second confirmation of the
 * current batch clears the void flag. A refused deletion goes from refusal to retryWhenOpened,
 * then through opened to retry, which repeats the deletion under the same number. Callbacks carry
 * their batch number, so those of a replaced batch change nothing.
 */
#include "parenttokenstore.h"

#include "Child/keychainwriter.h"

#include "Platform/securestore.h"
#include "Platform/settings.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString accessAccount = SettingsKeys::accessTokenAccount;
const QString refreshAccount = SettingsKeys::refreshTokenAccount;

} // namespace

ParentTokenStore::ParentTokenStore(Platform::Settings &settings, Platform::SecureStore &store, Scheduler &scheduler,
                                   QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_store(store)
    , m_scheduler(scheduler)
    , m_keychain(new KeychainWriter(store, this))
{
}

ParentTokenStore::~ParentTokenStore()
{
    // Withdraws the handler, which holds a pointer to this object.
    m_store.whenOpened(this, {});
}

bool ParentTokenStore::remembers() const
{
    return m_settings.boolean(SettingsKeys::rememberSession) && keychainAllowed();
}

void ParentTokenStore::setRemember(bool remember)
{
    m_settings.setBoolean(SettingsKeys::rememberSession, remember);
    if (!remember)
        erase();
}

std::optional<ParentTokenStore::Pair> ParentTokenStore::restore()
{
    m_settings.remove(SettingsKeys::legacyRememberMe);
    m_settings.remove(SettingsKeys::legacyRememberedEmail);
    if (!remembers() || isVoid()) {
        // Nobody asked for it now: the keychain is not to ask the user.
        erase(Platform::SecureStore::Prompt::never);
        return std::nullopt;
    }
    const std::optional<QString> access = m_store.get(accessAccount);
    const std::optional<QString> refresh = m_store.get(refreshAccount);
    // Half a pair is left as it is.
    if (!access || !refresh)
        return std::nullopt;
    return Pair{*access, *refresh};
}

void ParentTokenStore::store(const QString &access, const std::optional<QString> &refresh)
{
    // No new batch and no change to the void flag: a pair still waiting for its confirmations
    // stays void until they arrive.
    if (!refresh) {
        // The stored refresh token stays the session's own.
        m_keychain->write(accessAccount, access);
        return;
    }
    const quint64 batch = ++m_batch;
    stopRetrying();
    // Set before the writes are queued. If the program ends between them, the next launch finds
    // the flag and erases the pair instead of restoring a mix of old and new tokens.
    setVoid(true);
    const std::function<void()> confirmed = confirmation(batch);
    m_keychain->write(accessAccount, access, confirmed);
    m_keychain->write(refreshAccount, *refresh, confirmed);
}

void ParentTokenStore::erase(Platform::SecureStore::Prompt prompt)
{
    // Items the keychain is known not to hold need no flag.
    const auto absent = [this](const QString &account) {
        return m_store.itemState(account) == Platform::SecureStore::ItemState::notFound;
    };
    // An account in any state other than notFound counts as possibly stored. Both deletions are
    // queued in either case.
    if (!absent(accessAccount) || !absent(refreshAccount))
        setVoid(true);
    stopRetrying();
    // The new number also disarms confirmations of an earlier store, which could otherwise clear
    // the flag while the tokens are being deleted.
    deleteBoth(++m_batch, prompt);
}

void ParentTokenStore::deleteBoth(quint64 batch, Platform::SecureStore::Prompt prompt)
{
    const std::function<void()> confirmed = confirmation(batch);
    const std::function<void()> refused = refusal(batch, prompt);
    m_keychain->write(accessAccount, std::nullopt, confirmed, prompt, refused);
    m_keychain->write(refreshAccount, std::nullopt, confirmed, prompt, refused);
}

std::function<void()> ParentTokenStore::confirmation(quint64 batch)
{
    // Shared, because both writes receive copies of the callback. The first confirmation makes it
    // 1 and returns; the second makes it 2 and clears the flag, unless m_batch has moved on, say
    // from 7 to 8.
    auto count = std::make_shared<int>(0);
    return [this, batch, count] {
        if (++*count < 2 || batch != m_batch)
            return;
        setVoid(false);
        stopRetrying();
    };
}

std::function<void()> ParentTokenStore::refusal(quint64 batch, Platform::SecureStore::Prompt prompt)
{
    return [this, batch, prompt] {
        if (batch != m_batch || !isVoid())
            return;
        // Both accounts may refuse, but the parent is told once per batch. Retries run with
        // Prompt::never and so never emit this.
        if (prompt == Platform::SecureStore::Prompt::allowed && m_toldBatch != batch) {
            m_toldBatch = batch;
            Q_EMIT stillStored();
        }
        retryWhenOpened(batch);
    };
}

void ParentTokenStore::retryWhenOpened(quint64 batch)
{
    // The second account's refusal and those of later retries find the batch already registered.
    if (m_refusedBatch == batch)
        return;
    m_refusedBatch = batch;
    m_store.whenOpened(this, [this] { opened(); });
}

void ParentTokenStore::opened()
{
    // Opening during the pause is only noted; the timer's callback makes the retry when the pause
    // ends.
    if (m_retryPause) {
        m_openedInPause = true;
        return;
    }
    retry();
}

void ParentTokenStore::retry()
{
    if (m_refusedBatch != m_batch || !isVoid()) {
        stopRetrying();
        return;
    }
    // The same batch number with new callbacks, so the count of confirmations starts again from
    // zero for this attempt.
    deleteBoth(m_batch, Platform::SecureStore::Prompt::never);
    m_openedInPause = false;
    // The first pause is 30 seconds, then 60, 120, 240, 480, 960 and from there 1800, since 1920
    // exceeds the limit. If the keychain opens 10 seconds after the first retry, the second waits
    // for the 30 to pass; if it does not open, the timer ends without a retry.
    m_retryPause = m_scheduler.singleShot(m_nextPause, m_nextPause / 10, [this] {
        m_retryPause.reset();
        if (std::exchange(m_openedInPause, false))
            retry();
    });
    m_nextPause = std::min(m_nextPause * 2, retryPauseLimit);
}

void ParentTokenStore::stopRetrying()
{
    if (m_refusedBatch)
        m_store.whenOpened(this, {});
    m_refusedBatch.reset();
    m_retryPause.reset();
    m_openedInPause = false;
    // The next refused batch starts again from the shortest pause.
    m_nextPause = retryPause;
}

bool ParentTokenStore::isVoid() const
{
    return m_settings.boolean(SettingsKeys::parentTokensVoid);
}

void ParentTokenStore::setVoid(bool isVoid)
{
    // Avoids a settings write when the flag already has this value.
    if (isVoid == this->isVoid())
        return;
    if (isVoid)
        m_settings.setBoolean(SettingsKeys::parentTokensVoid, true);
    else
        m_settings.remove(SettingsKeys::parentTokensVoid);
}
