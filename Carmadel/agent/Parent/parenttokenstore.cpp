#include "parenttokenstore.h"

#include "Child/keychainwriter.h"

#include "Platform/securestore.h"
#include "Platform/settings.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"

#include <algorithm>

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

ParentTokenStore::~ParentTokenStore() = default;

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
        erase();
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
    if (!refresh) {
        // The stored refresh token stays the session's own.
        m_keychain->write(accessAccount, access);
        return;
    }
    const quint64 batch = ++m_batch;
    m_retry.reset();
    setVoid(true);
    const std::function<void()> confirmed = confirmation(batch);
    m_keychain->write(accessAccount, access, confirmed);
    m_keychain->write(refreshAccount, *refresh, confirmed);
}

void ParentTokenStore::erase()
{
    // Items the keychain is known not to hold need no flag.
    const auto absent = [this](const QString &account) {
        return m_store.itemState(account) == Platform::SecureStore::ItemState::notFound;
    };
    if (!absent(accessAccount) || !absent(refreshAccount))
        setVoid(true);
    deleteBoth(++m_batch, retryDelay);
}

void ParentTokenStore::deleteBoth(quint64 batch, double nextDelay)
{
    m_retry.reset();
    const std::function<void()> confirmed = confirmation(batch);
    m_keychain->write(accessAccount, std::nullopt, confirmed);
    m_keychain->write(refreshAccount, std::nullopt, confirmed);
    if (batch != m_batch || !isVoid())
        return;
    m_retry = m_scheduler.singleShot(nextDelay, nextDelay / 10, [this, batch, nextDelay] {
        m_retry.reset();
        if (batch == m_batch && isVoid() && holdsToken())
            deleteBoth(batch, std::min(nextDelay * 2, retryDelayLimit));
    });
}

std::function<void()> ParentTokenStore::confirmation(quint64 batch)
{
    auto count = std::make_shared<int>(0);
    return [this, batch, count] {
        if (++*count < 2 || batch != m_batch)
            return;
        setVoid(false);
        m_retry.reset();
    };
}

bool ParentTokenStore::isVoid() const
{
    return m_settings.boolean(SettingsKeys::parentTokensVoid);
}

void ParentTokenStore::setVoid(bool isVoid)
{
    if (isVoid == this->isVoid())
        return;
    if (isVoid)
        m_settings.setBoolean(SettingsKeys::parentTokensVoid, true);
    else
        m_settings.remove(SettingsKeys::parentTokensVoid);
}

bool ParentTokenStore::holdsToken() const
{
    return m_store.get(accessAccount) || m_store.get(refreshAccount);
}
