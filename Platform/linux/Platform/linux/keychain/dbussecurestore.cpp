/*
 * Keeps keychain items in memory and carries them between there and the keychain services on the
 * session bus. load() asks the keychains in order and fills the values and states, which get() and
 * itemState() then answer from without a bus call. write() changes the keychain first and the
 * memory only after a keychain has done its part. Reads and writes both work out anew which
 * services are distinct, since names on the bus change owners. The store can be destroyed while a
 * coroutine is suspended, so a QPointer is checked before members are used again.
 */
#include "dbussecurestore.h"

#include "Platform/linux/keychain/keychainchoice.h"
#include "Platform/linux/keychain/secretserviceitems.h"
#include "Platform/settings.h"
#include "base/diag.h"
#include "base/settingskeys.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QPointer>

#include <algorithm>

namespace Platform {

namespace {
constexpr int busCallTimeoutMs = 5000;

// Overwrites the characters of `text` where nothing else shares them: a copy
// held elsewhere is its holder's.
void wipe(QString &text)
{
    // On a shared string the non-const data() would detach first, and the fill would overwrite a
    // fresh copy instead of the original.
    if (text.isDetached())
        std::fill(text.data(), text.data() + text.size(), QChar());
    text.clear();
}

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}
} // namespace

// Members are initialised in the order they are declared, so m_settings and m_bus must stay
// declared before m_keychains, which is built from both. `sessionBus` has been moved from by then,
// hence m_bus.
DBusSecureStore::DBusSecureStore(Settings &settings, QDBusConnection sessionBus, const QProcessEnvironment &environment,
                                 std::chrono::milliseconds promptWait)
    : m_settings(settings)
    , m_bus(std::move(sessionBus))
    , m_keychains(keychainsFor(m_bus, environment, settings.string(SettingsKeys::keychainService).value_or(QString()),
                               promptWait))
    , m_services(QString(), m_bus, QDBusServiceWatcher::WatchForRegistration)
{
    for (const std::unique_ptr<Keychain> &keychain : m_keychains) {
        // The callback may hold a bare `this` because the store owns the keychains.
        keychain->whenOpened([this] { opened(); });
        m_services.addWatchedService(keychain->serviceName());
    }
    // A keychain that starts (or starts again) may hold what was unavailable.
    connect(&m_services, &QDBusServiceWatcher::serviceRegistered, this, &DBusSecureStore::opened);
}

DBusSecureStore::~DBusSecureStore()
{
    for (QString &value : m_values)
        wipe(value);
}

void DBusSecureStore::whenOpened(const void *listener, std::function<void()> opened)
{
    // An empty function unregisters the listener, and registering again replaces its earlier
    // callback. The pointer is just a key and is not dereferenced.
    if (opened)
        m_opened[listener] = std::move(opened);
    else
        m_opened.remove(listener);
}

void DBusSecureStore::opened()
{
    // Cleared before the listeners run, so that a write started from a callback may prompt again.
    m_writePromptRefused = false;
    // A listener may forget itself, or another, as it hears.
    const QList<const void *> listeners = m_opened.keys();
    // The keys are a snapshot: a listener removed during the round yields an empty function and is
    // skipped, and one added during it is not called until the next.
    for (const void *listener : listeners) {
        // A copy: the callback may replace itself.
        if (const std::function<void()> callback = m_opened.value(listener))
            callback();
    }
}

QCoro::Task<> DBusSecureStore::load(QStringList accounts, Prompt prompt)
{
    QPointer self(this);
    for (const QString &account : accounts) {
        const Keychain::Item item = co_await read(account, prompt);
        if (!self)
            co_return;
        // Any state but found also drops a value kept earlier, so get() returns nothing once a
        // keychain has locked. The state recorded next tells that case from a missing item.
        keep(account, item.state == ItemState::found ? std::optional(item.value) : std::nullopt);
        m_states.insert(account, item.state);
    }
}

QCoro::Task<Keychain::Item> DBusSecureStore::read(QString account, Prompt prompt)
{
    QPointer self(this);
    bool answeredNotFound = false;
    bool unavailable = false;
    // The order matters, as the first keychain that has the item ends the search and later ones
    // are not asked.
    const std::vector<Keychain *> keychains = co_await distinctKeychains();
    if (!self)
        co_return Keychain::Item{};
    for (Keychain *keychain : keychains) {
        // The one prompt goes to the first keychain that is there to show it.
        Prompt mayPrompt = Prompt::never;
        if (prompt == Prompt::allowed && !m_promptSpent) {
            const bool there = co_await reachable(keychain->serviceName());
            if (!self)
                co_return Keychain::Item{};
            if (there) {
                // The permission is spent here even if the keychain then answers without showing a
                // dialog. The keychains after it are read with Prompt::never.
                m_promptSpent = true;
                mayPrompt = Prompt::allowed;
            }
        }
        const Keychain::Item item = co_await keychain->read(account, mayPrompt);
        if (!self)
            co_return Keychain::Item{};
        if (item.state == ItemState::found)
            co_return item;
        if (item.state == ItemState::notFound) {
            answeredNotFound = true;
            continue;
        }
        // Say the wallet is unavailable and the Secret Service answers not found. If the wallet
        // counts, the result is unavailable, as it may hold the item; if it does not count, the
        // result is not found.
        const bool counted = co_await counts(*keychain);
        if (!self)
            co_return Keychain::Item{};
        unavailable = unavailable || counted;
    }
    // No keychain at all is not an empty one.
    co_return Keychain::Item{answeredNotFound && !unavailable ? ItemState::notFound : ItemState::unavailable, {}};
}

QCoro::Task<bool> DBusSecureStore::counts(const Keychain &keychain) const
{
    // The keychain that took the last write counts even while its service is gone from the bus.
    // With nothing recorded the comparison is false and the bus decides.
    if (m_settings.string(SettingsKeys::keychainService) == keychain.serviceName())
        co_return true;
    co_return co_await reachable(keychain.serviceName());
}

QCoro::Task<std::vector<Keychain *>> DBusSecureStore::distinctKeychains() const
{
    QPointer self(this);
    std::vector<Keychain *> keychains;
    for (const std::unique_ptr<Keychain> &keychain : m_keychains)
        keychains.push_back(keychain.get());
    // Runs parallel to `keychains`: the same index means the same keychain, so both lists must be
    // erased from together.
    QStringList owners;
    for (Keychain *keychain : keychains) {
        const QString owner = co_await ownerOf(keychain->serviceName());
        if (!self)
            co_return {};
        owners.append(owner);
    }
    const QString secrets = QString::fromLatin1(SecretServiceItems::serviceName);
    for (std::size_t index = 0; index < keychains.size();) {
        const QString &owner = owners.at(qsizetype(index));
        // With owners :1.5 and :1.5 the Secret Service entry goes and the wallet stays. Services
        // that are not running have an empty owner, which must not make them look like one and the
        // same.
        if (keychains[index]->serviceName() == secrets && !owner.isEmpty() && owners.count(owner) > 1) {
            keychains.erase(keychains.begin() + qsizetype(index));
            owners.removeAt(qsizetype(index));
        } else {
            // Advances only when nothing was erased, because erasing moves the next keychain into
            // the current index.
            ++index;
        }
    }
    co_return keychains;
}

QCoro::Task<std::vector<Keychain *>> DBusSecureStore::keychainsThere() const
{
    QPointer self(this);
    std::vector<Keychain *> there;
    const std::vector<Keychain *> keychains = co_await distinctKeychains();
    // If the store was destroyed during the call above, the list came back empty and the loop does
    // not touch any member.
    for (Keychain *keychain : keychains) {
        const bool reached = co_await reachable(keychain->serviceName());
        if (!self)
            co_return {};
        if (reached)
            there.push_back(keychain);
    }
    co_return there;
}

QCoro::Task<QString> DBusSecureStore::ownerOf(QString service) const
{
    if (!m_bus.isConnected())
        co_return QString();
    QDBusMessage call = busCall(QStringLiteral("GetNameOwner"));
    call << service;
    // The bus answers with an error when the name has no owner, so that case, a timeout and a lost
    // connection all end as an empty string.
    const QDBusMessage owner = co_await m_bus.asyncCall(call, busCallTimeoutMs);
    co_return owner.type() == QDBusMessage::ReplyMessage ? owner.arguments().value(0).toString() : QString();
}

QCoro::Task<bool> DBusSecureStore::reachable(QString service) const
{
    if (!m_bus.isConnected())
        co_return false;
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << service;
    const QDBusMessage owned = co_await m_bus.asyncCall(hasOwner, busCallTimeoutMs);
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
        co_return true;
    // Reached when the service is not running or the first question failed. A service the bus can
    // start still counts, since a call to it will launch it.
    const QDBusMessage activatable
        = co_await m_bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")), busCallTimeoutMs);
    co_return activatable.type()
        == QDBusMessage::ReplyMessage &&activatable.arguments().value(0).toStringList().contains(service);
}

void DBusSecureStore::keep(const QString &account, std::optional<QString> value)
{
    // take() gives up the hash's own reference, so the old characters can be wiped unless someone
    // else holds them. If the new value shares them, wipe() leaves them alone.
    QString before = m_values.take(account);
    if (value)
        m_values[account] = std::move(*value);
    wipe(before);
}

std::optional<QString> DBusSecureStore::get(const QString &account) const
{
    const auto found = m_values.constFind(account);
    return found == m_values.constEnd() ? std::nullopt : std::optional(*found);
}

SecureStore::ItemState DBusSecureStore::itemState(const QString &account) const
{
    // Unread means that neither load() nor a successful change has recorded a state for the
    // account.
    return m_states.value(account, ItemState::unread);
}

QCoro::Task<bool> DBusSecureStore::write(std::optional<QString> value, QString account, Prompt prompt)
{
    QPointer self(this);
    const Prompt mayPrompt = prompt == Prompt::allowed && !m_writePromptRefused ? Prompt::allowed : Prompt::never;
    // Only a missing value deletes. An empty string is still a value and is stored.
    const bool done = value ? co_await store(*value, account, mayPrompt) : co_await remove(account, mayPrompt);
    if (!self)
        co_return false;
    if (!done) {
        // Any failure of a write that was allowed to prompt sets this, even when no keychain was
        // there. The next write then runs with Prompt::never until opened() clears the flag.
        if (mayPrompt == Prompt::allowed)
            m_writePromptRefused = true;
        Diag::log(QStringLiteral("KEYCHAIN_WRITE_FAILED"), QStringLiteral("account=%1").arg(account));
    }
    co_return done;
}

QCoro::Task<bool> DBusSecureStore::store(QString value, QString account, Prompt prompt)
{
    QPointer self(this);
    // A value goes to the first keychain that is there.
    const std::vector<Keychain *> keychains = co_await keychainsThere();
    if (!self || keychains.empty())
        co_return false;
    // There is no fallback to the next keychain on refusal: an old copy left in this one would be
    // found first by a later read.
    Keychain *const keychain = keychains.front();
    const bool stored = co_await keychain->store(account, value, prompt);
    if (!self || !stored)
        co_return false;
    // Recorded only after success, because keychainsFor() puts this service first at the next
    // construction and counts() gives its silence weight.
    m_settings.setString(SettingsKeys::keychainService, keychain->serviceName());
    keep(account, value);
    m_states.insert(account, ItemState::found);
    co_return true;
}

QCoro::Task<bool> DBusSecureStore::remove(QString account, Prompt prompt)
{
    QPointer self(this);
    // A deletion goes to every keychain that is there, so that no copy an
    // earlier release left elsewhere comes back.
    const std::vector<Keychain *> keychains = co_await keychainsThere();
    if (!self)
        co_return false;
    bool removed = false;
    bool failed = false;
    QStringList unseen;
    // A refusal does not end the loop, so the remaining keychains still delete their copies.
    for (Keychain *keychain : keychains) {
        const Keychain::Removal removal = co_await keychain->remove(account, prompt);
        if (!self)
            co_return false;
        removed = removed || removal == Keychain::Removal::done;
        failed = failed || removal == Keychain::Removal::failed;
        if (removal == Keychain::Removal::unseen)
            unseen.append(keychain->serviceName());
    }
    // A keychain that cannot look into its locked stores and found nothing
    // refuses nothing once another one answered that the item is gone,
    // unless it is where the items were written last.
    const QString recorded = m_settings.string(SettingsKeys::keychainService).value_or(QString());
    // If the wallet answers done and the Secret Service unseen, the deletion succeeds while the
    // wallet is the recorded one, but fails if the Secret Service is. With unseen answers alone it
    // fails.
    failed = failed || (!unseen.isEmpty() && (!removed || unseen.contains(recorded)));
    if (removed) {
        // What a keychain deleted is not kept; whether another holds it still
        // is not known when one refused.
        keep(account, std::nullopt);
        m_states.insert(account, failed ? ItemState::unavailable : ItemState::notFound);
    }
    // With no keychain there, nothing was removed and the deletion reports failure.
    co_return removed && !failed;
}

} // namespace Platform
