/*
 * Plays the KWallet daemon on a D-Bus connection, with wallets held in memory and the user's
 * decisions set by the test. A client opens a wallet and gets a handle, at once or when a waiting
 * dialog is answered; entry calls then need that handle together with an application id that
 * opened it. Stored wallets and open handles are kept apart, so closing a wallet keeps its
 * entries. Each slot logs its name before acting, and that step can also close the wallets.
 */
#include "fakekwalletd.h"

#include "Platform/linux/keychain/kwalletkeychain.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroTask>

// The connection is kept because opened() later sends its signal on it. The object is registered
// before the name, so a client that sees the service appear can already call it.
bool FakeKWalletd::serve(QDBusConnection connection)
{
    m_connection = connection;
    return connection.registerObject(QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Path), this,
                                     QDBusConnection::ExportAllSlots)
        && connection.registerService(QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Service));
}

// Fills the store directly, creating wallet and folder as needed and replacing an existing entry.
// It needs no handle and leaves the call log alone.
void FakeKWalletd::put(const QString &wallet, const QString &folder, const QString &key, Entry entry)
{
    m_wallets[wallet][folder][key] = std::move(entry);
}

std::optional<FakeKWalletd::Entry> FakeKWalletd::entry(const QString &wallet, const QString &folder,
                                                       const QString &key) const
{
    // value() yields an empty folder for an unknown wallet or folder, so looking does not create
    // either.
    const Folder entries = m_wallets.value(wallet).value(folder);
    const auto found = entries.constFind(key);
    return found == entries.constEnd() ? std::nullopt : std::optional(*found);
}

void FakeKWalletd::answerDialogs(bool accept)
{
    // The list is emptied before replies go out, so each dialog is answered once. Two dialogs for
    // one wallet get the same handle: the first opens it and the second joins.
    for (const Dialog &dialog : std::exchange(m_dialogs, {})) {
        const QVariantList arguments = dialog.call.arguments();
        // Arguments 0 and 2 of the stored open call are the wallet and the application id; 1 is
        // the number that open() ignores.
        const int handle = accept ? opened(arguments.at(0).toString(), arguments.at(2).toString()) : -1;
        dialog.connection.send(dialog.call.createReply(handle));
    }
}

void FakeKWalletd::close(const QString &wallet)
{
    m_open.removeIf([&wallet](const auto &open) { return open.value().name == wallet; });
}

QString FakeKWalletd::networkWallet()
{
    called(QStringLiteral("networkWallet"));
    return QString::fromLatin1(walletName);
}

int FakeKWalletd::open(const QString &wallet, qlonglong, const QString &appid)
{
    called(QStringLiteral("open"));
    // An open wallet is handed to another application without a dialog.
    if (handleOf(wallet))
        return opened(wallet, appid);
    switch (user) {
    case User::accepts:
        return opened(wallet, appid);
    case User::refuses:
        return -1;
    case User::waits:
        // The reply is postponed, so the 0 returned below is not sent. The message and its
        // connection are saved because answerDialogs() needs them after this call has ended.
        setDelayedReply(true);
        m_dialogs.append({connection(), message()});
        return 0;
    }
    return -1;
}

bool FakeKWalletd::isOpen(const QString &wallet)
{
    called(QStringLiteral("isOpen"));
    return handleOf(wallet).has_value();
}

bool FakeKWalletd::isOpen(int handle)
{
    called(QStringLiteral("isOpen"));
    return m_open.contains(handle);
}

int FakeKWalletd::entryType(int handle, const QString &folder, const QString &key, const QString &appid)
{
    called(QStringLiteral("entryType"));
    const Entry *found = find(handle, folder, key, appid);
    return found ? found->type : unknown;
}

QString FakeKWalletd::readPassword(int handle, const QString &folder, const QString &key, const QString &appid)
{
    called(QStringLiteral("readPassword"));
    const Entry *found = find(handle, folder, key, appid);
    // A missing entry, a useless handle and an entry of another type all give an empty string;
    // entryType() tells them apart from a stored empty password.
    return found && found->type == password ? QString::fromUtf8(found->value) : QString();
}

QByteArray FakeKWalletd::readEntry(int handle, const QString &folder, const QString &key, const QString &appid)
{
    called(QStringLiteral("readEntry"));
    const Entry *found = find(handle, folder, key, appid);
    return found ? found->value : QByteArray();
}

// Creates the folder if needed and replaces an entry of any type with a password. Under
// refusesChanges it returns -1 and leaves the store untouched.
int FakeKWalletd::writePassword(int handle, const QString &folder, const QString &key, const QString &value,
                                const QString &appid)
{
    called(QStringLiteral("writePassword"));
    Wallet *wallet = walletOf(handle, appid);
    if (!wallet || refusesChanges)
        return -1;
    (*wallet)[folder].insert(key, {password, value.toUtf8()});
    return 0;
}

bool FakeKWalletd::hasEntry(int handle, const QString &folder, const QString &key, const QString &appid)
{
    called(QStringLiteral("hasEntry"));
    return find(handle, folder, key, appid) != nullptr;
}

int FakeKWalletd::removeEntry(int handle, const QString &folder, const QString &key, const QString &appid)
{
    called(QStringLiteral("removeEntry"));
    Wallet *wallet = walletOf(handle, appid);
    if (!wallet || refusesChanges)
        return -1;
    // As kwalletd: a folder that is not there has nothing to remove, but an
    // entry missing from a folder that is there is an error.
    const auto folderFound = wallet->find(folder);
    if (folderFound == wallet->end())
        return 0;
    // The folder stays after its last entry is gone, so removing the same key twice gives 0 and
    // then -3.
    return folderFound->remove(key) ? 0 : -3;
}

// Must run before a slot looks up its handle. If the name matches the one set by the test, the
// wallets close first and this very call meets a dead handle; the setting is then cleared, so it
// happens once.
void FakeKWalletd::called(const QString &method)
{
    m_calls.append(method);
    if (method == closesWalletsBefore) {
        closesWalletsBefore.clear();
        m_open.clear();
    }
}

int FakeKWalletd::opened(const QString &wallet, const QString &appid)
{
    // A wallet has at most one handle: another application is added to it and no second signal is
    // sent. New handles count upwards, so one from before a close stays invalid.
    if (const std::optional<int> handle = handleOf(wallet)) {
        m_open[*handle].applications.insert(appid);
        return *handle;
    }
    // kwalletd creates a wallet it is asked to open that does not exist.
    if (!m_wallets.contains(wallet))
        m_wallets.insert(wallet, {});
    m_open.insert(++m_lastHandle, {wallet, {appid}});
    // As kwalletd, it tells every application that the wallet opened.
    QDBusMessage openedSignal = QDBusMessage::createSignal(
        QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Path),
        QString::fromLatin1(Platform::KWalletKeychain::interfaceName), QStringLiteral("walletOpened"));
    openedSignal << wallet;
    m_connection.send(openedSignal);
    return m_lastHandle;
}

std::optional<int> FakeKWalletd::handleOf(const QString &wallet) const
{
    for (auto open = m_open.cbegin(); open != m_open.cend(); ++open) {
        if (open->name == wallet)
            return open.key();
    }
    return std::nullopt;
}

// The gate for the entry calls: the handle must be open and this application must have opened it.
// One application's handle therefore gives another nothing, even for the same wallet.
FakeKWalletd::Wallet *FakeKWalletd::walletOf(int handle, const QString &appid)
{
    const auto open = m_open.constFind(handle);
    if (open == m_open.constEnd() || !open->applications.contains(appid))
        return nullptr;
    return &m_wallets[open->name];
}

const FakeKWalletd::Entry *FakeKWalletd::find(int handle, const QString &folder, const QString &key,
                                              const QString &appid)
{
    Wallet *wallet = walletOf(handle, appid);
    if (!wallet)
        return nullptr;
    const auto folderFound = wallet->constFind(folder);
    if (folderFound == wallet->constEnd())
        return nullptr;
    const auto found = folderFound->constFind(key);
    return found == folderFound->constEnd() ? nullptr : &*found;
}

// Opens the wallet over D-Bus under a different application id, as a second program would. If the
// user is set to wait, this does not return until the dialog is answered or the call fails.
bool FakeKWalletd::openFor(QDBusConnection client, const QString &wallet)
{
    using Platform::KWalletKeychain;
    QDBusMessage open = QDBusMessage::createMethodCall(
        QString::fromLatin1(KWalletKeychain::kwalletd5Service), QString::fromLatin1(KWalletKeychain::kwalletd5Path),
        QString::fromLatin1(KWalletKeychain::interfaceName), QStringLiteral("open"));
    open << wallet << qlonglong(0) << QStringLiteral("another-application");
    // The daemon answers on this thread: the loop runs while the call waits.
    const QDBusMessage opened
        = QCoro::waitFor([](QDBusConnection connection, QDBusMessage call) -> QCoro::Task<QDBusMessage> {
              // Connection and message are parameters, not captures: a coroutine keeps its
              // parameters in its own frame, while captures would live in the temporary lambda.
              co_return co_await connection.asyncCall(call);
          }(std::move(client), open));
    // The type is tested first because an error's text converts to 0, which would otherwise pass
    // as a handle.
    return opened.type() == QDBusMessage::ReplyMessage && opened.arguments().value(0).toInt() >= 0;
}
