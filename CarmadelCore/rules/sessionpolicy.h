#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <optional>

// Whether a failed token refresh of the parent console means the session is
// really over, or only that this refresh failed (a network fault, a server
// error).
namespace SessionPolicy {

// The server error codes that confirm the end of a parent session.
inline constexpr std::array<QLatin1StringView, 4> confirmedCodes{
    QLatin1StringView("UNAUTHENTICATED"),
    QLatin1StringView("TOKEN_REVOKED"),
    QLatin1StringView("TOKEN_EXPIRED"),
    QLatin1StringView("TOKEN_THEFT_DETECTED"),
};

// True exactly for 401 or 403 with one of the confirmed codes.
bool isConfirmedRevocation(int status, const std::optional<QString> &code);

// Whether a request refused with this status and code was refused for its
// token, so that a renewed token may succeed: a 401 without a code, or with
// "UNAUTHENTICATED" or a code of the "TOKEN_" family. A 401 for a wrong PIN or
// password is the answer itself; renewing and repeating would send the wrong
// entry again.
bool rejectsToken(int status, const std::optional<QString> &code);

} // namespace SessionPolicy
