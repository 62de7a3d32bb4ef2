/*
 * Compares the JSON bodies and query items that the device side builds with the exact fields
 * expected on the wire. Nothing is sent: the builders are called with fixed inputs and their
 * results are compared as whole objects, so an extra field fails just like a missing one. Two
 * helpers supply the larger inputs, with parameters only for the parts that change the outcome.
 */
#include "server/deviceapi.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Malformed JSON yields an empty object without any report, which is why the body loop checks for
// emptiness before it compares.
QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

struct BodyCase
{
    const char *name;
    QJsonObject built;
    const char *expected;
};

// Only the policy version varies between cases. The values are matched to the fields by position,
// so a reordered struct would need the same reordering here.
DeviceAPI::Heartbeat heartbeat(qint64 policyVersion)
{
    return {QStringLiteral("dev_1"),      policyVersion, true, QStringLiteral("LOCKED"), 1'765'900'000,
            QStringLiteral("2025-12-15"), 3600};
}

// Passing nullopt for a list means that it was never chosen, which isn't the same as an empty
// list. The default list is always filled in, so the cases show when it is used and when it isn't.
DeviceAPI::Inventory inventory(const char *mode, std::optional<QStringList> managed, std::optional<QStringList> other)
{
    DeviceAPI::Inventory inventory;
    inventory.apps = {{QStringLiteral("org.example.Game"), QStringLiteral("Game")}};
    inventory.restrictionMode = QString::fromLatin1(mode);
    inventory.managedApps = std::move(managed);
    inventory.otherModeApps = std::move(other);
    inventory.defaultManaged = {QStringLiteral("default.App")};
    return inventory;
}

} // namespace

TEST(DeviceAPI, BodiesCarryExactlyTheWireFields)
{
    // The two lists hold different apps, so a swap between managed, allowed and blocked packages
    // is visible.
    const QStringList managed{QStringLiteral("m.App")};
    const QStringList other{QStringLiteral("o.App")};
    // The managed list is the blocked one in blocklist mode and the allowed one in allowlist mode;
    // the other mode's list fills the opposite field. If nothing was chosen, the default list
    // stands in as managed, and as blocked in blocklist mode, but never as allowed: an unchosen
    // allowlist allows nothing. A heartbeat with policy version 0 reports 1, while 7 stays 7. A
    // local report's old PIN "0000" is overwritten by "1234". In a PIN reset the e-mail loses its
    // blanks and line break, but " pw " keeps its spaces.
    const BodyCase cases[] = {
        {"pairing request",
         DeviceAPI::pairingRequestBody(QStringLiteral("dev_1"), QStringLiteral("Debian 12"), QStringLiteral("Kid PC")),
         R"({"deviceId":"dev_1","platform":"Linux","osVersion":"Debian 12","deviceName":"Kid PC"})"},
        {"heartbeat", DeviceAPI::heartbeatBody(heartbeat(7)),
         R"({"deviceId":"dev_1","batteryLevel":100,"networkType":"WIFI","currentPolicyVersion":7,
             "isShieldActive":true,"anonymizedSubnetHash":"","lockState":"LOCKED","lockUntilEpoch":1765900000,
             "usageDate":"2025-12-15","usageSecondsToday":3600})"},
        {"heartbeat before any policy reports version 1", DeviceAPI::heartbeatBody(heartbeat(0)),
         R"({"deviceId":"dev_1","batteryLevel":100,"networkType":"WIFI","currentPolicyVersion":1,
             "isShieldActive":true,"anonymizedSubnetHash":"","lockState":"LOCKED","lockUntilEpoch":1765900000,
             "usageDate":"2025-12-15","usageSecondsToday":3600})"},
        {"acknowledgement",
         DeviceAPI::acknowledgementBody(QStringLiteral("cmd_9"), QStringLiteral("dev_1"), QStringLiteral("APPLIED"),
                                        QStringLiteral("done")),
         R"({"commandId":"cmd_9","deviceId":"dev_1","state":"APPLIED","enforcementDetails":"done"})"},
        {"local report keeps its fields and gains the PIN",
         DeviceAPI::localReportBody(parsed(R"({"commandType":"LOCK_NOW","pin":"0000"})"), QStringLiteral("1234")),
         R"({"commandType":"LOCK_NOW","pin":"1234"})"},
        {"permission report",
         DeviceAPI::permissionReportBody(
             QStringLiteral("dev_1"),
             {true, false, true, QStringLiteral("standard"), true, QStringLiteral("BLOCKLIST")}),
         R"({"deviceId":"dev_1","platform":"Linux","permissions":{"appTermination":true,
             "isEnforcementVerified":false,"notifications":true,"accountType":"standard","agentRunning":true,
             "restrictionMode":"BLOCKLIST"}})"},
        {"inventory, blocklist", DeviceAPI::inventoryBody(inventory("BLOCKLIST", managed, other)),
         R"({"apps":[{"packageName":"org.example.Game","label":"Game"}],"managedPackages":["m.App"],
             "allowedPackages":["o.App"],"blockedPackages":["m.App"],"restrictionMode":"BLOCKLIST",
             "inventorySupported":true})"},
        {"inventory, allowlist", DeviceAPI::inventoryBody(inventory("ALLOWLIST", managed, other)),
         R"({"apps":[{"packageName":"org.example.Game","label":"Game"}],"managedPackages":["m.App"],
             "allowedPackages":["m.App"],"blockedPackages":["o.App"],"restrictionMode":"ALLOWLIST",
             "inventorySupported":true})"},
        {"inventory, nothing chosen: the default list is managed and blocked",
         DeviceAPI::inventoryBody(inventory("BLOCKLIST", std::nullopt, std::nullopt)),
         R"({"apps":[{"packageName":"org.example.Game","label":"Game"}],"managedPackages":["default.App"],
             "allowedPackages":[],"blockedPackages":["default.App"],"restrictionMode":"BLOCKLIST",
             "inventorySupported":true})"},
        {"inventory, allowlist never chosen allows nothing",
         DeviceAPI::inventoryBody(inventory("ALLOWLIST", std::nullopt, other)),
         R"({"apps":[{"packageName":"org.example.Game","label":"Game"}],"managedPackages":["default.App"],
             "allowedPackages":[],"blockedPackages":["o.App"],"restrictionMode":"ALLOWLIST",
             "inventorySupported":true})"},
        {"extra time", DeviceAPI::extraTimeBody({15, QStringLiteral("LOCKED"), -1, QStringLiteral("SCHEDULE")}),
         R"({"minutes":15,"lockState":"LOCKED","lockUntilEpoch":-1,"lockType":"SCHEDULE"})"},
        {"PIN", DeviceAPI::pinBody(QStringLiteral("1234")), R"({"pin":"1234"})"},
        {"PIN reset trims the e-mail only",
         DeviceAPI::pinResetBody(QStringLiteral(" mum@example.org \n"), QStringLiteral(" pw "), QStringLiteral("5678")),
         R"({"email":"mum@example.org","password":" pw ","newPin":"5678"})"},
    };
    for (const BodyCase &test : cases) {
        const QJsonObject expected = parsed(test.expected);
        // Guards against a typo in the expected literal, which would otherwise be compared as an
        // empty object and blame the builder.
        ASSERT_FALSE(expected.isEmpty()) << test.name;
        // Objects are compared by content, so key order and the line breaks in the literals don't
        // matter. The compact dump shows what was really built.
        EXPECT_EQ(test.built, expected) << test.name << "\n"
                                        << QJsonDocument(test.built).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(DeviceAPI, QueriesKeepTheirOrderAndValues)
{
    // Values stay raw here, with the blank in "12 34" and the slash and ampersand in "dev/1&x"
    // untouched. Escaping them already would have them escaped twice, since the client encodes
    // query items when it sends. The numeric version is turned into text.
    const struct
    {
        const char *name;
        QueryItems built;
        QueryItems expected;
    } cases[] = {
        {"pairing status",
         DeviceAPI::pairingStatusQuery(QStringLiteral("dev_1"), QStringLiteral("12 34")),
         {{QStringLiteral("deviceId"), QStringLiteral("dev_1")},
          {QStringLiteral("pairingCode"), QStringLiteral("12 34")}}},
        {"sync", DeviceAPI::syncQuery(42), {{QStringLiteral("policyVersion"), QStringLiteral("42")}}},
        {"pending commands",
         DeviceAPI::pendingCommandsQuery(QStringLiteral("dev/1&x")),
         {{QStringLiteral("deviceId"), QStringLiteral("dev/1&x")}}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(test.built, test.expected) << test.name;
}
