#pragma once

#include "Platform/linux/keychain/keychain.h"

#include <QDBusConnection>
#include <QProcessEnvironment>

#include <chrono>
#include <memory>
#include <vector>

namespace Platform {

// The Plasma release the session runs (5 or 6), or 0 for another desktop,
// told as the desktop's own programs tell it: XDG_CURRENT_DESKTOP, then
// DESKTOP_SESSION, then KDE_FULL_SESSION, each with KDE_SESSION_VERSION.
int plasmaVersion(const QProcessEnvironment &environment);

// Every keychain where this user's items may be, in the order they are looked
// for, the first to take new items first: on Plasma its wallet (where earlier
// releases kept them there), then the Secret Service; elsewhere the Secret
// Service alone. `recorded` names the service that took the items last (a
// session of another desktop may have written them): it comes first.
std::vector<std::unique_ptr<Keychain>> keychainsFor(QDBusConnection bus, const QProcessEnvironment &environment,
                                                    const QString &recorded, std::chrono::milliseconds promptWait);

} // namespace Platform
