/*
 * Joins two account names from the settings keys with the parent session's own list and awaits one
 * load of them all.
 */
#include "startupkeychain.h"

#include "Parent/parentsession.h"
#include "Platform/securestore.h"
#include "base/settingskeys.h"

namespace StartupKeychain {

// The coroutine keeps only a reference, so the store must outlive the task.
QCoro::Task<> read(Platform::SecureStore &store)
{
    const QStringList accounts = QStringList{SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount}
        + ParentSession::keychainAccounts();
    co_await store.load(accounts, Platform::SecureStore::Prompt::never);
}

} // namespace StartupKeychain
