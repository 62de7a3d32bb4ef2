#pragma once

#include "Platform/linux/keychain/keychain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace Platform {

// The user's wallet of KDE Plasma, spoken to as kwalletd's org.kde.KWallet
// interface on the session bus. Items are password entries of the network
// wallet, in the folder `Keychain::service`, keyed by account, under the same
// application id: where QtKeychain kept them, so what it stored reads back.
//
// Opening a closed wallet makes kwalletd ask the user (to unlock it, or to
// create it); the open call answers only once the user has. A read that may
// not prompt uses only a wallet that is already open. The handle of the open
// wallet is kept; when kwalletd no longer knows it (the wallet was closed, the
// daemon restarted) the wallet is opened once more and the call tried again
// once. No daemon, no bus, an error or no answer in time: unavailable. A
// dialog that was not answered in time stays the user's; kwalletd tells when
// a wallet opened.
//
// With the user's setting "Prompt on Open" (kwalletrc), kwalletd asks the user
// before it hands an application a handle even of an open wallet: then only a
// call that may prompt opens the wallet, and one that may not uses the handle
// kept from an earlier open, or finds the items unavailable.
class KWalletKeychain final : public QObject, public Keychain
{
    Q_OBJECT
public:
    static constexpr const char *kwalletd5Service = "org.kde.kwalletd5";
    static constexpr const char *kwalletd5Path = "/modules/kwalletd5";
    static constexpr const char *kwalletd6Service = "org.kde.kwalletd6";
    static constexpr const char *kwalletd6Path = "/modules/kwalletd6";
    static constexpr const char *interfaceName = "org.kde.KWallet";

    // `promptWait` bounds an open that may show kwalletd's dialog, `callTimeout`
    // every other call. `settingsFiles` are kwalletd's settings files, the
    // user's first (kwalletrc in the configuration folders).
    explicit KWalletKeychain(QDBusConnection bus, QString daemonService = QString::fromLatin1(kwalletd5Service),
                             QString daemonPath = QString::fromLatin1(kwalletd5Path),
                             std::chrono::milliseconds promptWait = defaultPromptWait,
                             std::chrono::milliseconds callTimeout = Keychain::callTimeout,
                             QStringList settingsFiles = walletSettingsFiles(), QObject *parent = nullptr);

    // kwalletrc in every configuration folder, the user's first.
    static QStringList walletSettingsFiles();
    // Whether the first of `settingsFiles` that sets it has "Prompt on Open" on.
    static bool promptsOnOpen(const QStringList &settingsFiles);

    QString serviceName() const override { return m_daemonService; }
    QCoro::Task<Item> read(QString account, SecureStore::Prompt prompt) override;
    QCoro::Task<bool> store(QString account, QString value, SecureStore::Prompt prompt) override;
    QCoro::Task<Removal> remove(QString account, SecureStore::Prompt prompt) override;
    void whenOpened(std::function<void()> opened) override { m_opened = std::move(opened); }

public Q_SLOTS:
    // Public: the bus delivers its signals to public slots only.
    void onWalletOpened();

private:
    // One try of an operation with a wallet handle: its result, or nothing
    // when kwalletd turned out not to know the handle.
    template <typename Result>
    using Attempt = std::function<QCoro::Task<std::optional<Result>>(int handle)>;

    template <typename Result>
    QCoro::Task<std::optional<Result>> withWallet(SecureStore::Prompt prompt, Attempt<Result> attempt);
    QCoro::Task<std::optional<int>> openWallet(SecureStore::Prompt prompt);
    QCoro::Task<std::optional<Item>> readItem(int handle, QString account);
    QCoro::Task<std::optional<bool>> writePassword(int handle, QString account, QString value);
    QCoro::Task<std::optional<bool>> removeEntry(int handle, QString account);
    // kwalletd answers a call with a handle it does not know as it answers for
    // an entry that is not there: no entry, an empty value, a refused change.
    // Such an answer counts only once kwalletd confirms it knows the handle.
    QCoro::Task<std::optional<bool>> changeResult(int handle, int status);
    QCoro::Task<bool> knowsHandle(int handle);

    template <typename... Arguments>
    QDBusMessage method(const QString &name, const Arguments &...arguments) const;
    // A call on the entry of `account` in the items' folder, `values` after the key.
    template <typename... Values>
    QDBusMessage entryMethod(const QString &name, int handle, const QString &account, const Values &...values) const;

    QDBusConnection m_bus;
    const QString m_daemonService;
    const QString m_daemonPath;
    const std::chrono::milliseconds m_promptWait;
    const std::chrono::milliseconds m_callTimeout;
    const QStringList m_settingsFiles;
    std::optional<int> m_handle;
    std::function<void()> m_opened;
};

} // namespace Platform
