/*
 * Checks that a ChildState survives being written as JSON and read back, and that damaged input is
 * refused as a whole. The fullState fixture sets the optional fields too, and the tests derive
 * their broken or reduced objects from its JSON. Reading is strict about required keys and types
 * but lenient about unknown keys and null optionals. An empty result means unreadable; no partly
 * filled state is returned.
 */
#include "rulestesting.h"

#include "rules/childstate.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <bit>
#include <limits>

using namespace RulesTesting;

namespace {
ChildState fullState()
{
    ChildState s;
    s.paused = true;
    s.manualLock = true;
    s.suppressedScheduleKey = "school@1781222400";
    // Dates with every bit of the fraction in use.
    s.tempAllowedUntil = Date(787000000.123456789);
    s.restrictionMode = "ALLOWLIST";
    s.managedApps = QStringList{"org.videolan.vlc", "com.hnc.Discord"};
    s.scheduleRules = {rule("school", "08:00", "12:00", {1, 2}), rule("night", "21:00", "07:00", {}, false)};
    // This value is too large for a double to hold exactly, so it survives only if integers are
    // written and read as integers.
    s.policyVersion = std::numeric_limits<qint64>::max();
    // This is 2^53 + 1, the first whole number a double cannot hold; passing through one would
    // turn it into 9007199254740992.
    s.lastLockCommandEpoch = 9007199254740993;
    // Neither 0.1 + 0.2 nor -1/3 has a short exact decimal form, so too few written digits would
    // change them. The accented detail text checks the encoding.
    s.processed
        = {{"c1", {"APPLIED", "macOS: đã bật lại giới hạn", Date(0.1 + 0.2)}}, {"c2", {"FAILED", "x", Date(-1.0 / 3)}}};
    // False is a value of its own here and must not come back as absent. The same holds for the
    // empty otherModeApps list below.
    s.lastServerLimit = false;
    s.parentLock = true;
    s.otherModeApps = QStringList{};
    return s;
}

// Writes the state as the file holds it and reads it back.
std::optional<ChildState> roundTrip(const ChildState &state)
{
    // Going through bytes, not just a QJsonObject, brings the formatting and parsing of numbers
    // and text into the test.
    const QByteArray bytes = QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
    return ChildState::fromStored(QJsonDocument::fromJson(bytes).object());
}

// Takes the object by value, so the caller's copy stays intact and each case starts from the same
// valid state.
QJsonObject withValue(QJsonObject object, const char *key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}
}

TEST(ChildStateJson, FullAndMinimalStatesRoundTripBitExactly)
{
    for (const ChildState &state : {fullState(), ChildState()}) {
        const auto read = roundTrip(state);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, state);
        if (state.tempAllowedUntil) {
            // Comparing the bit patterns catches a difference in the very last digit, however Date
            // itself defines equality.
            EXPECT_EQ(std::bit_cast<quint64>(read->tempAllowedUntil->secondsSinceReference()),
                      std::bit_cast<quint64>(state.tempAllowedUntil->secondsSinceReference()));
        }
    }
}

TEST(ChildStateJson, WritesOptionalKeysOnlyWhenPresent)
{
    // Object equality ignores the order of keys but not extra ones, so an optional written as null
    // would fail here.
    EXPECT_EQ(ChildState().toJson(),
              QJsonDocument::fromJson(R"({"paused":false,"manualLock":false,
        "restrictionMode":"BLOCKLIST","scheduleRules":[],"policyVersion":0,"lastLockCommandEpoch":0,
        "processed":{}})")
                  .object());
    const QJsonObject full = fullState().toJson();
    EXPECT_EQ(full.value("tempAllowedUntil"), QJsonValue(787000000.123456789));
    EXPECT_EQ(full.value("processed")["c1"],
              (QJsonObject{{"state", "APPLIED"}, {"detail", "macOS: đã bật lại giới hạn"}, {"at", 0.1 + 0.2}}));
    // Seven keys are written even for a default state, and the six optionals set in fullState
    // bring the count to 13.
    EXPECT_EQ(full.size(), 13);
}

TEST(ChildStateJson, ReadsStrictly)
{
    const QJsonObject stored = fullState().toJson();
    // These are the keys that a default state writes too; none of them is replaced by a default
    // when it is missing.
    for (const char *key : {"paused", "manualLock", "restrictionMode", "scheduleRules", "policyVersion",
                            "lastLockCommandEpoch", "processed"}) {
        QJsonObject missing = stored;
        missing.remove(key);
        EXPECT_FALSE(ChildState::fromStored(missing)) << "without " << key;
    }
    QJsonObject ruleWithoutName = fullState().scheduleRules[1].toJson();
    ruleWithoutName.remove("name");
    QJsonObject commandWithoutTime = stored["processed"]["c2"].toObject();
    commandWithoutTime.remove("at");
    struct Case
    {
        const char *name;
        QJsonObject stored;
    };
    // Each entry spoils one spot in an otherwise readable state. Numbers are not rounded or
    // clamped: 1.5 is no version, and 1e20 exceeds the 64-bit limit of about 9.2e18. The bad rule
    // and the bad processed entry sit beside good ones, which shows that a broken element is not
    // just skipped.
    const Case unreadable[] = {
        {"flag as text", withValue(stored, "paused", "true")},
        {"fraction of a version", withValue(stored, "policyVersion", 1.5)},
        {"version beyond 64 bits", withValue(stored, "policyVersion", 1e20)},
        {"date as text", withValue(stored, "tempAllowedUntil", "787000000")},
        {"app list with a number", withValue(stored, "managedApps", QJsonArray{"a", 1})},
        {"app list as text", withValue(stored, "otherModeApps", "a")},
        {"one bad rule",
         withValue(stored, "scheduleRules", QJsonArray{stored["scheduleRules"][0].toObject(), ruleWithoutName})},
        {"a rule that is no object", withValue(stored, "scheduleRules", QJsonArray{"08:00-12:00"})},
        {"one bad processed entry",
         withValue(stored, "processed", withValue(stored["processed"].toObject(), "c2", commandWithoutTime))},
        {"a processed entry that is no object",
         withValue(stored, "processed", withValue(stored["processed"].toObject(), "c2", "APPLIED"))},
        {"boolean as number", withValue(stored, "parentLock", 1)},
    };
    for (const Case &c : unreadable)
        EXPECT_FALSE(ChildState::fromStored(c.stored)) << c.name;
}

TEST(ChildStateJson, IgnoresUnknownKeysAndReadsNullOptionalsAsAbsent)
{
    QJsonObject stored = fullState().toJson();
    // A key the reader does not know must not make the state unreadable.
    stored.insert("futureField", QJsonObject{{"x", 1}});
    for (const char *key :
         {"suppressedScheduleKey", "tempAllowedUntil", "managedApps", "lastServerLimit", "parentLock"})
        stored.insert(key, QJsonValue::Null);
    // Five optionals are null and this one is missing altogether; both forms must read as absent.
    stored.remove("otherModeApps");

    // Starting from the full state also proves that the remaining fields are read as usual.
    ChildState expected = fullState();
    expected.suppressedScheduleKey.reset();
    expected.tempAllowedUntil.reset();
    expected.managedApps.reset();
    expected.lastServerLimit.reset();
    expected.parentLock.reset();
    expected.otherModeApps.reset();
    EXPECT_EQ(ChildState::fromStored(stored), expected);
}
