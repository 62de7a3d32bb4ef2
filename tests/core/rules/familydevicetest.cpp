/*
 * Checks how FamilyDevice::fromJson reads a device record and what limitOn and secondsLeft derive
 * from it. The time of receipt is passed in along with the JSON: it is stored, fills in for a
 * missing service clock and is the base from which secondsLeft measures elapsed time. Records
 * without a textual device_id are rejected, while other values that are absent or of the wrong
 * kind fall back to defaults.
 */
#include "rules/familydevice.h"
#include "support/scopedguards.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// 2024-05-01T10:00:00Z and a fraction.
const Date received = Date::fromEpoch(1714557600.75);

// For records that must be readable: value() throws if the id is missing, which fails the test
// instead of going on with an empty result.
FamilyDevice read(const char *json)
{
    return FamilyDevice::fromJson(parse(json), received).value();
}

// The default name in English.
QString deviceText()
{
    return QStringLiteral("Device");
}
}

TEST(FamilyDevice, NeedsADeviceIdText)
{
    EXPECT_EQ(FamilyDevice::fromJson(parse(R"({"device_name": "Mac"})"), received), std::nullopt);
    EXPECT_EQ(FamilyDevice::fromJson(parse(R"({"device_id": 42})"), received), std::nullopt);
    EXPECT_EQ(FamilyDevice::fromJson(parse(R"({"deviceId": "dev_1"})"), received), std::nullopt);
}

TEST(FamilyDevice, IdAloneTakesEveryDefault)
{
    const ScopedLangEnvironment english(QStringLiteral("en"));
    FamilyDevice expected;
    expected.id = QStringLiteral("dev_1");
    expected.name = deviceText();
    // Without serverNowEpoch in the record, the receive time is used with its fraction cut off,
    // while receivedAt keeps the .75.
    expected.serverNowEpoch = 1714557600;
    expected.receivedAt = received;
    EXPECT_EQ(read(R"({"device_id": "dev_1"})"), expected);
    // With neither a flag nor a lock state, the limit counts as on.
    EXPECT_TRUE(expected.limitOn());
}

TEST(FamilyDevice, ReadsEveryField)
{
    // The record mixes snake_case and camelCase keys, and each must be read under exactly the
    // spelling shown. Every value differs from its default, or from what a missing key would give,
    // so that an unread field is noticed.
    const FamilyDevice device = read(R"({
        "device_id": "dev_mac_1", "device_name": "Lan's Mac", "platform": "macOS", "child_id": "ch_1",
        "liveOnline": true, "lastSeenSecondsAgo": 42, "lockState": "TEMP_ALLOWED",
        "lockUntilEpoch": 1714558200, "serverNowEpoch": 1714557590, "usageSecondsToday": 3600,
        "usageReported": true, "usageDate": "2024-05-01", "scheduleCount": 2, "managedAppCount": 9,
        "limitEnabled": false, "protectionState": "OK"})");
    EXPECT_EQ(device.name, QStringLiteral("Lan's Mac"));
    EXPECT_EQ(device.platform, QStringLiteral("macOS"));
    EXPECT_EQ(device.childId, QStringLiteral("ch_1"));
    EXPECT_TRUE(device.liveOnline);
    EXPECT_EQ(device.lastSeenSecondsAgo, 42);
    EXPECT_EQ(device.lockState, QStringLiteral("TEMP_ALLOWED"));
    EXPECT_EQ(device.lockUntilEpoch, 1714558200);
    EXPECT_EQ(device.serverNowEpoch, 1714557590);
    EXPECT_EQ(device.usageSecondsToday, 3600);
    EXPECT_TRUE(device.usageReported);
    EXPECT_EQ(device.usageDate, QStringLiteral("2024-05-01"));
    EXPECT_EQ(device.scheduleCount, 2);
    EXPECT_EQ(device.managedAppCount, 9);
    EXPECT_EQ(device.limitEnabled, false);
    EXPECT_EQ(device.protectionState, QStringLiteral("OK"));
    // The explicit flag decides here, although TEMP_ALLOWED on its own would not turn the limit
    // off.
    EXPECT_FALSE(device.limitOn());
}

TEST(FamilyDevice, ValuesOfAnotherKindReadByTheConventions)
{
    const ScopedLangEnvironment english(QStringLiteral("en"));
    struct Case
    {
        const char *json;
        qint64 scheduleCount;
        std::optional<bool> limitEnabled;
        QString name;
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    // Numbers are cut towards zero, so -12.9 becomes -12, and too large ones saturate. Booleans
    // count as 1 or 0, and in the other direction 1 and 0 are read as flags, but 2 is not a flag
    // and stays unset. Text is not converted to a number or a flag. An empty name takes the
    // default, yet a single space is kept.
    const Case cases[] = {
        {R"({"scheduleCount": 12.9})", 12, std::nullopt, deviceText()},
        {R"({"scheduleCount": -12.9})", -12, std::nullopt, deviceText()},
        {R"({"scheduleCount": true, "limitEnabled": 1})", 1, true, deviceText()},
        {R"({"scheduleCount": false, "limitEnabled": 0})", 0, false, deviceText()},
        {R"({"scheduleCount": 1e300, "limitEnabled": 2})", max, std::nullopt, deviceText()},
        {R"({"scheduleCount": "3", "limitEnabled": "true"})", 0, std::nullopt, deviceText()},
        {R"({"scheduleCount": null, "limitEnabled": null, "device_name": null})", 0, std::nullopt, deviceText()},
        {R"({"device_name": ""})", 0, std::nullopt, deviceText()},
        {R"({"device_name": " "})", 0, std::nullopt, QStringLiteral(" ")},
    };
    for (const Case &c : cases) {
        QJsonObject json = parse(c.json);
        // The rows leave out the id, without which value() below would throw.
        json.insert(QStringLiteral("device_id"), QStringLiteral("dev_1"));
        const FamilyDevice device = FamilyDevice::fromJson(json, received).value();
        EXPECT_EQ(device.scheduleCount, c.scheduleCount) << c.json;
        EXPECT_EQ(device.limitEnabled, c.limitEnabled) << c.json;
        EXPECT_EQ(device.name, c.name) << c.json;
    }
}

TEST(FamilyDevice, LimitOnFollowsTheFlagElseTheLockState)
{
    struct Case
    {
        const char *json;
        bool limitOn;
    };
    // A present limitEnabled overrides the lock state in both directions. Without it, just the
    // exact texts PAUSED and UNLOCKED turn the limit off; lower-case paused does not match and
    // leaves it on.
    const Case cases[] = {
        {R"({"device_id": "d", "lockState": "PAUSED"})", false},
        {R"({"device_id": "d", "lockState": "UNLOCKED"})", false},
        {R"({"device_id": "d", "lockState": "LOCKED"})", true},
        {R"({"device_id": "d", "lockState": "paused"})", true},
        {R"({"device_id": "d"})", true},
        {R"({"device_id": "d", "lockState": "PAUSED", "limitEnabled": true})", true},
        {R"({"device_id": "d", "lockState": "LOCKED", "limitEnabled": false})", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(c.json).limitOn(), c.limitOn) << c.json;
}

TEST(FamilyDevice, SecondsLeftFollowTheServiceClock)
{
    const FamilyDevice device = read(R"({"device_id": "d", "serverNowEpoch": 1000, "lockUntilEpoch": 1600})");
    struct Case
    {
        double after;
        std::optional<qint64> left;
    };
    // The base is 1600 - 1000 = 600 seconds, less the time elapsed since receipt cut to whole
    // seconds towards zero. So 100.9 leaves 500 and -50.5, a local clock set back, leaves 650. The
    // result does not go below 0, and extreme clock differences saturate instead of overflowing.
    const Case cases[] = {
        {0, 600}, {100.9, 500}, {700, 0}, {-50.5, 650}, {1e30, 0}, {-1e30, std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(device.secondsLeft(received + c.after), c.left) << c.after;

    // An end time of zero or less means there is no countdown, which differs from a countdown that
    // has reached 0.
    EXPECT_EQ(read(R"({"device_id": "d", "serverNowEpoch": 1000, "lockUntilEpoch": 0})").secondsLeft(received),
              std::nullopt);
    EXPECT_EQ(read(R"({"device_id": "d", "lockUntilEpoch": -1})").secondsLeft(received), std::nullopt);
    // Without the service's clock, the receive time stands in for it.
    EXPECT_EQ(read(R"({"device_id": "d", "lockUntilEpoch": 1714557700})").secondsLeft(received + 10), 90);
}

TEST(FamilyDevice, EqualWhenEveryFieldIsEqual)
{
    const FamilyDevice device = read(R"({"device_id": "d", "lockState": "LOCKED"})");
    EXPECT_EQ(device, read(R"({"device_id": "d", "lockState": "LOCKED"})"));
    EXPECT_NE(device, read(R"({"device_id": "d", "lockState": "LOCKED", "usageDate": "2024-05-01"})"));
    // The same JSON received a second later is a different value, because receivedAt takes part in
    // the comparison and the filled-in service time moves with it.
    EXPECT_NE(device, *FamilyDevice::fromJson(parse(R"({"device_id": "d", "lockState": "LOCKED"})"), received + 1));
}
