#pragma once

#include <QLatin1StringView>

// Every user-defaults key and keychain account the application uses. Add new
// keys here; never write them as literals elsewhere.
namespace SettingsKeys {
inline constexpr QLatin1StringView language{"Carmadel_Language"};
}
