#pragma once

#include <QLatin1StringView>

// Every user-defaults key and keychain account the application uses, each in
// the section of the area that owns it. Add new keys here; never write them as
// literals elsewhere.
namespace SettingsKeys {

// Texts and languages
inline constexpr QLatin1StringView language{"Carmadel_Language"};

// Server link

// Child agent

// Mascot reminders

// App shell

// Parent console

} // namespace SettingsKeys
