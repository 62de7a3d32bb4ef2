#pragma once

#include <QLatin1StringView>

// The two modes of the managed app list. Any value other than "ALLOWLIST"
// behaves as "BLOCKLIST".
namespace RestrictionMode {
// The listed apps are closed while the computer is limited.
inline constexpr QLatin1StringView blocklist{"BLOCKLIST"};
// Every regular app except the listed ones is closed while limited.
inline constexpr QLatin1StringView allowlist{"ALLOWLIST"};
} // namespace RestrictionMode
