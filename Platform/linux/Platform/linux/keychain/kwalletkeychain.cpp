#include "kwalletkeychain.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace Platform {

namespace {

// What kwalletd's entryType answers.
enum EntryType { unknownEntry = 0, passwordEntry = 1, streamEntry = 2 };

// The single value of kwalletd's answer to `call`; nothing for an error, no
// answer within `timeout` or an answer of another type.
template <typename T>
QCoro::Task<std::optional<T>> ask(QDBusConnection bus, QDBusMessage call, std::chrono::milliseconds timeout)
{
    const QDBusMessage reply = co_await bus.asyncCall(call, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        co_return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != QMetaType::fromType<T>())
        co_return std::nullopt;
    co_return value.value<T>();
}
}

KWalletKeychain::KWalletKeychain(QDBusConnection bus, QString daemonService, QString daemonPath,
                                 std::chrono::milliseconds promptWait, std::chrono::milliseconds replyTimeout,
                                 QStringList settingsFiles, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_daemonService(std::move(daemonService))
    , m_daemonPath(std::move(daemonPath))
    , m_promptWait(promptWait)
    , m_callTimeout(replyTimeout)
    , m_settingsFiles(std::move(settingsFiles))
{
    m_bus.connect(m_daemonService, m_daemonPath, QString::fromLatin1(interfaceName), QStringLiteral("walletOpened"),
                  this, SLOT(onWalletOpened()));
}

QStringList KWalletKeychain::walletSettingsFiles()
{
    return QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, QStringLiteral("kwalletrc"));
}

bool KWalletKeychain::promptsOnOpen(const QStringList &settingsFiles)
{
    // kwalletrc is an INI file of KDE's own; this key and its values read
    // the same as INI. The user's file, which comes first, wins.
    const QString key = QStringLiteral("Wallet/Prompt on Open");
    for (const QString &file : settingsFiles) {
        const QSettings settings(file, QSettings::IniFormat);
        if (settings.contains(key))
            return settings.value(key).toString().trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
    }
    return false;
}

void KWalletKeychain::onWalletOpened()
{
    if (m_opened)
        m_opened();
}

template <typename... Arguments>
QDBusMessage KWalletKeychain::method(const QString &name, const Arguments &...arguments) const
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(m_daemonService, m_daemonPath, QString::fromLatin1(interfaceName), name);
    call.setArguments({QVariant::fromValue(arguments)...});
    return call;
}

template <typename... Values>
QDBusMessage KWalletKeychain::entryMethod(const QString &name, int handle, const QString &account,
                                          const Values &...values) const
{
    // The items' service names both their folder and the application.
    const QString folder = QString::fromLatin1(service);
    return method(name, handle, folder, account, values..., folder);
}

QCoro::Task<Keychain::Item> KWalletKeychain::read(QString account, SecureStore::Prompt prompt)
{
    // Named, not a temporary of the co_await: GCC 12 destroys such a temporary
    // twice. A coroutine itself, as every function that hands on a task is
    // (see README.md).
    Attempt<Item> attempt = [this, account](int handle) -> QCoro::Task<std::optional<Item>> {
        co_return co_await readItem(handle, account);
    };
    const std::optional<Item> item = co_await withWallet(prompt, std::move(attempt));
    co_return item.value_or(Item{});
}

QCoro::Task<bool> KWalletKeychain::store(QString account, QString value, SecureStore::Prompt prompt)
{
    Attempt<bool> attempt = [this, account, value](int handle) -> QCoro::Task<std::optional<bool>> {
        co_return co_await writePassword(handle, account, value);
    };
    const std::optional<bool> written = co_await withWallet(prompt, std::move(attempt));
    co_return written.value_or(false);
}

QCoro::Task<Keychain::Removal> KWalletKeychain::remove(QString account, SecureStore::Prompt prompt)
{
    Attempt<bool> attempt = [this, account](int handle) -> QCoro::Task<std::optional<bool>> {
        co_return co_await removeEntry(handle, account);
    };
    const std::optional<bool> removed = co_await withWallet(prompt, std::move(attempt));
    co_return removed.value_or(false) ? Removal::done : Removal::failed;
}

template <typename Result>
QCoro::Task<std::optional<Result>> KWalletKeychain::withWallet(SecureStore::Prompt prompt, Attempt<Result> attempt)
{
    QPointer self(this);
    // With the kept handle (or a freshly opened wallet), and once more with a
    // wallet opened anew when kwalletd no longer knew that handle.
    for (int tries = 0; tries < 2; ++tries) {
        const std::optional<int> handle = co_await openWallet(prompt);
        if (!self || !handle)
            co_return std::nullopt;
        std::optional<Result> result = co_await attempt(*handle);
        if (!self || result)
            co_return result;
        if (m_handle == handle)
            m_handle.reset();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<int>> KWalletKeychain::openWallet(SecureStore::Prompt prompt)
{
    if (m_handle)
        co_return m_handle;
    QPointer self(this);
    const std::optional<QString> wallet
        = co_await ask<QString>(m_bus, method(QStringLiteral("networkWallet")), m_callTimeout);
    if (!self || !wallet)
        co_return std::nullopt;
    // Opening a closed wallet shows kwalletd's dialog; opening an open one does not.
    const bool mayPrompt = prompt == SecureStore::Prompt::allowed;
    if (!mayPrompt) {
        // With "Prompt on Open" kwalletd asks the user even for an open wallet.
        if (promptsOnOpen(m_settingsFiles))
            co_return std::nullopt;
        const std::optional<bool> open
            = co_await ask<bool>(m_bus, method(QStringLiteral("isOpen"), *wallet), m_callTimeout);
        if (!self || !open.value_or(false))
            co_return std::nullopt;
    }
    // The dialog belongs to no window of ours (window id 0). Its answer is
    // the user's: a handle, or a negative number when they refused.
    const std::optional<int> handle
        = co_await ask<int>(m_bus, method(QStringLiteral("open"), *wallet, qlonglong(0), QString::fromLatin1(service)),
                            mayPrompt ? m_promptWait : m_callTimeout);
    if (!self || !handle || *handle < 0)
        co_return std::nullopt;
    m_handle = handle;
    co_return handle;
}

QCoro::Task<std::optional<Keychain::Item>> KWalletKeychain::readItem(int handle, QString account)
{
    QPointer self(this);
    const std::optional<int> type
        = co_await ask<int>(m_bus, entryMethod(QStringLiteral("entryType"), handle, account), m_callTimeout);
    if (!self || !type)
        co_return std::nullopt;
    if (*type == unknownEntry) {
        const bool known = co_await knowsHandle(handle);
        co_return known ? std::optional(Item{SecureStore::ItemState::notFound, {}}) : std::nullopt;
    }
    // A map, or a kind of entry kwalletd added later: held, but not as text.
    if (*type != passwordEntry && *type != streamEntry)
        co_return Item{};
    std::optional<QString> value;
    if (*type == passwordEntry) {
        value
            = co_await ask<QString>(m_bus, entryMethod(QStringLiteral("readPassword"), handle, account), m_callTimeout);
    } else {
        // QtKeychain kept binary data as a stream entry: its bytes, read as UTF-8 text.
        const std::optional<QByteArray> bytes
            = co_await ask<QByteArray>(m_bus, entryMethod(QStringLiteral("readEntry"), handle, account), m_callTimeout);
        if (bytes)
            value = QString::fromUtf8(*bytes);
    }
    if (!self || !value)
        co_return std::nullopt;
    if (value->isEmpty()) {
        const bool known = co_await knowsHandle(handle);
        if (!known)
            co_return std::nullopt;
    }
    co_return Item{SecureStore::ItemState::found, *value};
}

QCoro::Task<std::optional<bool>> KWalletKeychain::writePassword(int handle, QString account, QString value)
{
    QPointer self(this);
    const std::optional<int> written
        = co_await ask<int>(m_bus, entryMethod(QStringLiteral("writePassword"), handle, account, value), m_callTimeout);
    if (!self || !written)
        co_return std::nullopt;
    co_return co_await changeResult(handle, *written);
}

QCoro::Task<std::optional<bool>> KWalletKeychain::removeEntry(int handle, QString account)
{
    QPointer self(this);
    // kwalletd refuses to remove an entry that is not there; deleting what is
    // not there succeeds, so it is looked for first.
    const std::optional<bool> present
        = co_await ask<bool>(m_bus, entryMethod(QStringLiteral("hasEntry"), handle, account), m_callTimeout);
    if (!self || !present)
        co_return std::nullopt;
    if (!*present) {
        const bool known = co_await knowsHandle(handle);
        co_return known ? std::optional(true) : std::nullopt;
    }
    const std::optional<int> removed
        = co_await ask<int>(m_bus, entryMethod(QStringLiteral("removeEntry"), handle, account), m_callTimeout);
    if (!self || !removed)
        co_return std::nullopt;
    co_return co_await changeResult(handle, *removed);
}

// kwalletd answers a change with 0 when done. Anything else is a refusal only
// while kwalletd still knows the handle: a forgotten one is answered alike.
QCoro::Task<std::optional<bool>> KWalletKeychain::changeResult(int handle, int status)
{
    if (status == 0)
        co_return true;
    const bool known = co_await knowsHandle(handle);
    co_return known ? std::optional(false) : std::nullopt;
}

QCoro::Task<bool> KWalletKeychain::knowsHandle(int handle)
{
    const std::optional<bool> open = co_await ask<bool>(m_bus, method(QStringLiteral("isOpen"), handle), m_callTimeout);
    co_return open.value_or(false);
}

} // namespace Platform
