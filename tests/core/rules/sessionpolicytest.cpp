/*
 * Checks two decisions made from an HTTP status and an optional error code: whether the session is
 * over, and whether renewing the token is worth a try.
 */
#include "rules/sessionpolicy.h"

#include <gtest/gtest.h>

TEST(SessionPolicy, OnlyARejectionWithAnEndingCodeEndsTheSession)
{
    struct Case
    {
        int status;
        const char *code;
        bool confirmed;
    };
    // Status and code must both fit. An ending code under status 500 does not end the session, nor
    // does a 401 without a code or with the code in lowercase.
    const Case cases[] = {
        {403, "TOKEN_EXPIRED", true},  {401, "UNAUTHENTICATED", true},
        {401, "TOKEN_REVOKED", true},  {403, "TOKEN_THEFT_DETECTED", true},
        {500, "TOKEN_EXPIRED", false}, {0, "OFFLINE", false},
        {401, nullptr, false},         {401, "INVALID_CREDENTIALS", false},
        {401, "token_expired", false},
    };
    for (const Case &c : cases) {
        // A null pointer becomes an absent code. Converting it directly would give a present but
        // null string, which is a different input.
        const std::optional<QString> code = c.code ? std::optional(QString::fromLatin1(c.code)) : std::nullopt;
        EXPECT_EQ(SessionPolicy::isConfirmedRevocation(c.status, code), c.confirmed)
            << c.status << " " << (c.code ? c.code : "(no code)");
    }
}

TEST(SessionPolicy, OnlyARefusedTokenIsWorthARenewal)
{
    struct Case
    {
        int status;
        const char *code;
        bool renews;
    };
    // Only 401 leads to a renewal, and here a missing code is enough. Codes about a wrong PIN or
    // password share that status but do not renew, and 403 does not even with TOKEN_EXPIRED.
    const Case cases[] = {
        {401, nullptr, true},
        {401, "UNAUTHENTICATED", true},
        {401, "TOKEN_EXPIRED", true},
        {401, "TOKEN_INVALID", true},
        {401, "PIN_INCORRECT", false},
        {401, "INVALID_CREDENTIALS", false},
        {401, "INVALID_PASSWORD", false},
        {401, "OTHER_FAMILY", false},
        {401, "token_expired", false},
        {403, "TOKEN_EXPIRED", false},
        {403, nullptr, false},
        {0, "OFFLINE", false},
    };
    for (const Case &c : cases) {
        const std::optional<QString> code = c.code ? std::optional(QString::fromLatin1(c.code)) : std::nullopt;
        EXPECT_EQ(SessionPolicy::rejectsToken(c.status, code), c.renews)
            << c.status << " " << (c.code ? c.code : "(no code)");
    }
}
