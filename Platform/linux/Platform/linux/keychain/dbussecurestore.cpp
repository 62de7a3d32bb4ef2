#include "dbussecurestore.h"

#include "Platform/linux/keychain/keychainchoice.h"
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

DBusSecureStore::DBusSecureStore(Settings &settings, QDBusConnection sessionBus, const QProcessEnvironment &environment,
                                 std::chrono::milliseconds promptWait)
    : m_settings(settings)
    , m_bus(std::move(sessionBus))
    , m_keychains(keychainsFor(m_bus, environment, settings.string(SettingsKeys::keychainService).value_or(QString()),
                               promptWait))
    , m_services(QString(), m_bus, QDBusServiceWatcher::WatchForRegistration)
{
    for (const std::unique_ptr<Keychain> &keychain : m_keychains) {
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

void DBusSecureStore::whenOpened(std::function<void()> opened)
{
    m_opened = std::move(opened);
}

void DBusSecureStore::opened()
{
    if (m_opened)
        m_opened();
}

QCoro::Task<> DBusSecureStore::load(QStringList accounts, Prompt prompt)
{
    QPointer self(this);
    for (const QString &account : accounts) {
        const Keychain::Item item = co_await read(account, prompt);
        if (!self)
            co_return;
        keep(account, item.state == ItemState::found ? std::optional(item.value) : std::nullopt);
        m_states.insert(account, item.state);
    }
}

QCoro::Task<Keychain::Item> DBusSecureStore::read(QString account, Prompt prompt)
{
    QPointer self(this);
    bool answeredNotFound = false;
    bool unavailable = false;
    for (const std::unique_ptr<Keychain> &keychain : m_keychains) {
        // The one prompt goes to the first keychain that is there to show it.
        Prompt mayPrompt = Prompt::never;
        if (prompt == Prompt::allowed && !m_promptSpent) {
            const bool there = co_await reachable(keychain->serviceName());
            if (!self)
                co_return Keychain::Item{};
            if (there) {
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
    if (m_settings.string(SettingsKeys::keychainService) == keychain.serviceName())
        co_return true;
    co_return co_await reachable(keychain.serviceName());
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
    const QDBusMessage activatable
        = co_await m_bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")), busCallTimeoutMs);
    co_return activatable.type()
        == QDBusMessage::ReplyMessage &&activatable.arguments().value(0).toStringList().contains(service);
}

void DBusSecureStore::keep(const QString &account, std::optional<QString> value)
{
    QString before = m_values.take(account);
    if (value)
        m_values.insert(account, std::move(*value));
    wipe(before);
}

std::optional<QString> DBusSecureStore::get(const QString &account) const
{
    const auto found = m_values.constFind(account);
    return found == m_values.constEnd() ? std::nullopt : std::optional(*found);
}

SecureStore::ItemState DBusSecureStore::itemState(const QString &account) const
{
    return m_states.value(account, ItemState::unread);
}

QCoro::Task<bool> DBusSecureStore::set(std::optional<QString> value, QString account)
{
    QPointer self(this);
    // A value goes to the first keychain that is there; a deletion to every
    // one, so that no copy an earlier release left elsewhere comes back.
    bool written = false;
    bool refused = false;
    for (const std::unique_ptr<Keychain> &keychain : m_keychains) {
        const bool there = co_await reachable(keychain->serviceName());
        if (!self)
            co_return false;
        if (!there)
            continue;
        const bool done = co_await keychain->write(account, value);
        if (!self)
            co_return false;
        written = written || done;
        refused = refused || !done;
        if (value) {
            if (done)
                m_settings.setString(SettingsKeys::keychainService, keychain->serviceName());
            break;
        }
    }
    if (!written || refused) {
        Diag::log(QStringLiteral("KEYCHAIN_WRITE_FAILED"), QStringLiteral("account=%1").arg(account));
        co_return false;
    }
    keep(account, value);
    m_states.insert(account, value ? ItemState::found : ItemState::notFound);
    co_return true;
}

} // namespace Platform
