/*
 * Checks how the server address is chosen, validated and turned into the WebSocket address. Most
 * cases pass the address in and need no setup. The last test goes through the environment and the
 * build settings instead, and so depends on the kind of build.
 */
#include "server/carmadelserver.h"

#include "base/buildconfig.h"

#include "support/scopedguards.h"

#include <gtest/gtest.h>

namespace {
struct WebSocketCase
{
    const char *base;
    QueryItems query;
    const char *expected;
};
}

TEST(CarmadelServer, WebSocketURLFollowsTheBaseURL)
{
    // Scheme, host and port come from the base, while its path is replaced: "/base/path/"
    // disappears. Plain http gives ws and the other schemes here give wss, even ftp. Query items
    // keep their order, b before a, and a literal "%41" is escaped to "%2541" so that it isn't
    // read back as "A".
    const WebSocketCase cases[] = {
        {"https://family.example.com",
         {{"familyId", "f1"}, {"deviceId", "d1"}},
         "wss://family.example.com/sync/ws?familyId=f1&deviceId=d1"},
        {"https://family.example.com:8443/base/path/", {}, "wss://family.example.com:8443/sync/ws"},
        {"http://127.0.0.1:8080",
         {{"token", "a b&c=d+e%41/é"}},
         "ws://127.0.0.1:8080/sync/ws?token=a%20b%26c%3Dd%2Be%2541%2F%C3%A9"},
        {"ftp://family.example.com", {{"b", "2"}, {"a", "1"}}, "wss://family.example.com/sync/ws?b=2&a=1"},
    };
    for (const WebSocketCase &c : cases) {
        const std::optional<QUrl> url = CarmadelServer::webSocketURL(QUrl(QString::fromUtf8(c.base)), c.query);
        ASSERT_TRUE(url) << c.base;
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected)) << c.base;
    }
}

TEST(CarmadelServer, PlainHttpOnlyForLoopback)
{
    // Plain http passes for the loopback names and addresses only, IPv6 included; a private
    // network address isn't enough. A missing scheme, a missing host or a ws scheme is refused.
    const struct
    {
        const char *text;
        bool accepted;
    } cases[] = {
        {"https://family.example.com/", true},
        {"https://family.example.com:8443", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:8080/", true},
        {"http://[::1]:8080", true},
        {"http://family.example.com", false},
        {"http://10.0.0.1", false},
        {"ws://127.0.0.1", false},
        {"family.example.com", false},
        {"https://", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CarmadelServer::parseBaseURL(QString::fromUtf8(c.text)).has_value(), c.accepted) << c.text;
}

TEST(CarmadelServer, AnAddressUnderTheReservedNameInvalidIsThePlaceholder)
{
    // What counts is the whole last label of the host, in any letter case and with or without a
    // trailing dot or port. So "notinvalid" and a host that merely contains the label don't match.
    const std::pair<const char *, bool> cases[] = {
        {"https://family.carmadel.invalid/", true},
        {"https://FAMILY.CARMADEL.INVALID.:8443/api", true},
        {"https://invalid", true},
        {"https://family.invalid.example.com/", false},
        {"https://notinvalid/", false},
        {"http://127.0.0.1:8080", false},
    };
    for (const auto &[text, placeholder] : cases)
        EXPECT_EQ(CarmadelServer::isPlaceholder(QUrl(QString::fromUtf8(text))), placeholder) << text;
}

TEST(CarmadelServer, OnlyADevBuildTakesTheOverride)
{
    const QString builtIn = QStringLiteral("https://family.example.com");
    const QString override = QStringLiteral("http://127.0.0.1:9000");
    EXPECT_EQ(CarmadelServer::configuredBaseURL(false, builtIn, override), builtIn);
    EXPECT_EQ(CarmadelServer::configuredBaseURL(true, builtIn, override), override);
    // An empty override counts as none, so even a dev build falls back to the built-in address.
    EXPECT_EQ(CarmadelServer::configuredBaseURL(true, builtIn, QString()), builtIn);
}

TEST(CarmadelServer, BaseURLAndHostReadTheOverrideInADevBuild)
{
    if (!BuildConfig::devBuild)
        GTEST_SKIP() << "only a dev build reads the override";
    {
        // The inner block ends this guard before the next one starts, so the two changes to the
        // same variable never overlap.
        const ScopedEnvironmentVariable override("CARMADEL_SERVER_URL", QByteArray("http://127.0.0.1:9000"));
        EXPECT_EQ(CarmadelServer::baseURL(), QUrl(QStringLiteral("http://127.0.0.1:9000")));
        EXPECT_EQ(CarmadelServer::host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(CarmadelServer::webSocketURL({{"deviceId", "d"}}),
                  QUrl(QStringLiteral("ws://127.0.0.1:9000/sync/ws?deviceId=d")));
    }
    // With the variable absent, a dev build must use the built-in address; nullopt also keeps a
    // value set in the developer's own shell out of the result.
    const ScopedEnvironmentVariable none("CARMADEL_SERVER_URL", std::nullopt);
    EXPECT_EQ(CarmadelServer::baseURL(), QUrl(QString::fromUtf8(BuildConfig::serverUrl)));
}
