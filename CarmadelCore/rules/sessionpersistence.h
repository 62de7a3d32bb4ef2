#pragma once

// What happens to the parent's session tokens, from the stay-signed-in choice.
namespace SessionPersistence {

// Whether the tokens are written to the keychain.
constexpr bool persistTokens(bool remember)
{
    return remember;
}

// Whether a stored session is restored at launch.
constexpr bool restoreOnLaunch(bool remember, bool hasStoredTokens)
{
    return remember && hasStoredTokens;
}

// Whether stored tokens are deleted at launch.
constexpr bool wipeStoredOnLaunch(bool remember)
{
    return !remember;
}

} // namespace SessionPersistence
