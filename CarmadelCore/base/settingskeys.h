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
inline constexpr QLatin1StringView deviceId{"Carmadel_DeviceId"};
inline constexpr QLatin1StringView familyId{"Carmadel_FamilyId"};
inline constexpr QLatin1StringView childName{"Carmadel_ChildName"};
inline constexpr QLatin1StringView childId{"Carmadel_ChildId"};
inline constexpr QLatin1StringView pairedServerHost{"Carmadel_PairedServerHost"};
inline constexpr QLatin1StringView isPaired{"Carmadel_IsPaired"};
inline constexpr QLatin1StringView selfEnrolled{"Carmadel_SelfEnrolled"};
inline constexpr QLatin1StringView serverClockOffset{"Carmadel_ServerClockOffset"};
inline constexpr QLatin1StringView pendingLocalReports{"Carmadel_PendingLocalReports"};
inline constexpr QLatin1StringView usageToday{"Carmadel_UsageToday"};
inline constexpr QLatin1StringView familyPinVerifiersBound{"Carmadel_FamilyPinVerifiersBound"};
inline constexpr QLatin1StringView offlinePinAttempts{"Carmadel_OfflinePinAttempts"};
// A family other than the stored one confirmed this computer's pairing code:
// its id, kept until the stored family has been told.
inline constexpr QLatin1StringView refusedPairingFamily{"Carmadel_RefusedPairingFamily"};
// Kept by earlier versions: read once for migration, or only removed.
inline constexpr QLatin1StringView legacySharedSecret{"Carmadel_SharedSecret"};
inline constexpr QLatin1StringView legacyPendingSecret{"Carmadel_PendingSecret"};
inline constexpr QLatin1StringView legacyFamilyPinVerifiers{"Carmadel_FamilyPinVerifiers"};
inline constexpr QLatin1StringView legacyMacParentPin{"Carmadel_MacParentPin"};
inline constexpr QLatin1StringView legacyMacParentPinHash{"Carmadel_MacParentPinHash"};
inline constexpr QLatin1StringView legacyDeviceScheduleRules{"Carmadel_DeviceScheduleRules"};
inline constexpr QLatin1StringView legacyDevicePolicyVersion{"Carmadel_DevicePolicyVersion"};
// Keychain accounts of the child computer's shared secrets.
inline constexpr QLatin1StringView deviceSecretAccount{"device-secret"};
inline constexpr QLatin1StringView pendingSecretAccount{"pending-secret"};
// The bus name of the keychain service that took an item last: where the
// items are expected, so that its silence never reads as "not there".
inline constexpr QLatin1StringView keychainService{"Carmadel_KeychainService"};

// Mascot reminders
inline constexpr QLatin1StringView mirukSettings{"Carmadel_MirukSettings"};
inline constexpr QLatin1StringView mirukFired{"Carmadel_MirukFired"};

// App shell
inline constexpr QLatin1StringView appMode{"Carmadel_AppMode"};
inline constexpr QLatin1StringView lendingActive{"Carmadel_LendingActive"};
inline constexpr QLatin1StringView interactiveModeSwitchAt{"Carmadel_InteractiveModeSwitchAt"};
inline constexpr QLatin1StringView agentRegisteredStamp{"Carmadel_AgentRegisteredStamp"};
inline constexpr QLatin1StringView parentLaunchAtLogin{"Carmadel_ParentLaunchAtLogin"};
// Where the main window stood and its size, kept across runs.
inline constexpr QLatin1StringView mainWindowFrame{"Carmadel_MainWindowFrame"};

// Parent console
inline constexpr QLatin1StringView rememberSession{"Carmadel_RememberSession"};
inline constexpr QLatin1StringView parentFamilyId{"Carmadel_ParentFamilyId"};
inline constexpr QLatin1StringView parentFamilyName{"Carmadel_ParentFamilyName"};
// Set while the keychain may hold parent tokens of a session that ended or
// was never stored whole; such tokens are never restored.
inline constexpr QLatin1StringView parentTokensVoid{"Carmadel_ParentTokensVoid"};
// Kept by earlier versions: only removed.
inline constexpr QLatin1StringView legacyRememberMe{"Carmadel_RememberMe"};
inline constexpr QLatin1StringView legacyRememberedEmail{"Carmadel_RememberedEmail"};
// Keychain accounts of the parent's session tokens.
inline constexpr QLatin1StringView accessTokenAccount{"access"};
inline constexpr QLatin1StringView refreshTokenAccount{"refresh"};

} // namespace SettingsKeys
