#pragma once

#include <QCoro/QCoroTask>

namespace Platform {
class SecureStore;
}

// The keychain read of the launch: both sides' accounts, read without a
// prompt, so that a remembered parent session and the child's secrets are
// there once the launch goes on. A locked item is waited for by the child
// side, never by the launch.
namespace StartupKeychain {

QCoro::Task<> read(Platform::SecureStore &store);

} // namespace StartupKeychain
