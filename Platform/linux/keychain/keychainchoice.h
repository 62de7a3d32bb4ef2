#pragma once

#include "Platform/linux/keychain/keychain.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QProcessEnvironment>

#include <chrono>
#include <memory>

namespace Platform {

// Whether the session is a Plasma 5 desktop, told as the desktop's own
// programs tell it: XDG_CURRENT_DESKTOP, then DESKTOP_SESSION, then
// KDE_FULL_SESSION, each with KDE_SESSION_VERSION 5.
bool isPlasma5Session(const QProcessEnvironment &environment);

// The keychain where this user's items are: KWallet on a Plasma 5 desktop
// whose wallet service answers at once, the Secret Service everywhere else.
QCoro::Task<std::unique_ptr<Keychain>> chooseKeychain(QDBusConnection bus, QProcessEnvironment environment,
                                                      std::chrono::milliseconds promptWait);

} // namespace Platform
