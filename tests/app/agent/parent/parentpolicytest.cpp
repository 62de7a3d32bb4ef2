/*
 * Checks how the console loads a device's policy, saves an edited one and reads a device's app
 * list. A loaded policy carries its version and its raw JSON, and a save hands both back: the
 * version lets the service notice a conflict, and the raw part preserves fields the editor does
 * not handle. A successful save is followed by a command telling the device to apply the policy; a
 * refused one stops before that and reports through the banner.
 */
#include "parentharness.h"

#include <gtest/gtest.h>

namespace {

const QString policyPath = QStringLiteral("api/v1/policies");
const QString updatePath = QStringLiteral("api/v1/policies/update");
const QString submit = QStringLiteral("api/v1/commands/submit");

} // namespace

TEST(ParentPolicy, LoadsTolerantlyAndSavesOnTheLoadedBase)
{
    struct Case
    {
        const char *reply;
        qint64 version;
        int rules;
    };
    // Parts of the wrong type count as missing: the text "4" gives version 0 and an object in
    // place of the rules gives none. In the last case 7.9 is cut to 7, not rounded to 8, and of
    // three entries just r1 remains, since "bad" has no times and 3 is not an object.
    const Case cases[] = {
        {"{}", 0, 0},
        {R"({"policy":[]})", 0, 0},
        {R"({"policy":{"policyVersion":"4","scheduleRules":{}}})", 0, 0},
        {R"({"policy":{"policyVersion":7.9,"scheduleRules":[{"id":"r1","startTime":"21:00","endTime":"07:00"},{"id":"bad"},3]}})",
         7, 1},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        harness.service.reply("GET", policyPath, 200, jsonObject(c.reply));
        // std::get throws if the attempt ended in an error, so a load that fails here fails the
        // test.
        const auto policy
            = std::get<ParentController::DevicePolicy>(harness.attempt(parent.loadPolicy(QStringLiteral("dev a"))));
        EXPECT_EQ(policy.version, c.version) << c.reply;
        EXPECT_EQ(policy.rules.size(), c.rules) << c.reply;
        // The space in the id is escaped in the query, so it has to be decoded fully before
        // comparing.
        EXPECT_EQ(harness.service.requests(policyPath)
                      .constFirst()
                      .query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded),
                  QStringLiteral("dev a"));
    }

    // What the editor does not touch goes back exactly as it came.
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    // The shapes are odd on purpose, with mixed types in one array and text under another key, so
    // that any attempt to parse and rebuild them would show as a difference.
    const QJsonObject raw = jsonObject(R"({"policyVersion":3,"restrictionMode":"ALLOWLIST",
        "reminderSettings":[1,"two",null,{"x":false}],"requestedRestrictions":"text","extra":1})");
    harness.service.reply("GET", policyPath, 200, QJsonObject{{QStringLiteral("policy"), raw}});
    harness.service.reply("POST", updatePath, 200);
    harness.service.reply("POST", submit, 200, jsonObject(R"({"state":"DELIVERED"})"));
    const auto base
        = std::get<ParentController::DevicePolicy>(harness.attempt(parent.loadPolicy(QStringLiteral("dev_a"))));
    EXPECT_EQ(base.raw, raw);
    EXPECT_EQ(harness.run(parent.savePolicy(QStringLiteral("dev_a"), base, {})), ParentController::PolicySave::saved);
    const QJsonObject sent = harness.service.requests(updatePath).constFirst().json();
    // The policyVersion 3 that was loaded goes back as the base of the save.
    EXPECT_EQ(sent.value(QStringLiteral("baseVersion")), 3);
    // Having no rules is sent as an empty array; a missing key would read as undefined and fail
    // the comparison.
    EXPECT_EQ(sent.value(QStringLiteral("scheduleRules")), QJsonArray());
    EXPECT_EQ(sent.value(QStringLiteral("reminderSettings")), raw.value(QStringLiteral("reminderSettings")));
    EXPECT_EQ(sent.value(QStringLiteral("requestedRestrictions")), raw.value(QStringLiteral("requestedRestrictions")));
    const QJsonObject command = harness.service.requests(submit).constFirst().json();
    EXPECT_EQ(command.value(QStringLiteral("type")), QStringLiteral("APPLY_POLICY"));
    EXPECT_EQ(command.value(QStringLiteral("payload")),
              (QJsonObject{{QStringLiteral("reason"), QStringLiteral("Ba mẹ đổi lịch")}}));
    // No device list with dev_a was scripted, so the banner falls back to the general name.
    EXPECT_EQ(parent.banner(), QStringLiteral("Schedule saved for Device."));
}

TEST(ParentPolicy, ARefusedSaveSendsNoCommand)
{
    struct Case
    {
        FakeReply reply;
        ParentController::PolicySave outcome;
        const char *banner;
    };
    // A version conflict gets an outcome and a text of its own, while another refusal shows the
    // message the service sent.
    const Case cases[] = {
        {FakeReply::error(409, QStringLiteral("VERSION_CONFLICT")), ParentController::PolicySave::conflict,
         "The schedule was just changed on another device. The latest version is loaded; please review and edit "
         "again."},
        {FakeReply::error(400, QStringLiteral("BAD_RULE"), QStringLiteral("Giờ sai")),
         ParentController::PolicySave::failed, "Giờ sai"},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        harness.service.reply("POST", updatePath, c.reply);
        // Sign-in has already loaded the devices, so the count is noted first and must be
        // unchanged after the refused save.
        const int loadsBefore = harness.service.count("GET", QStringLiteral("api/v1/devices"));
        // An empty base and no rules are enough, because the scripted reply alone decides the
        // outcome.
        EXPECT_EQ(harness.run(parent.savePolicy(QStringLiteral("dev_a"), {}, {})), c.outcome);
        EXPECT_EQ(parent.banner(), QString::fromUtf8(c.banner));
        EXPECT_EQ(harness.service.count("POST", submit), 0);
        EXPECT_EQ(harness.service.count("GET", QStringLiteral("api/v1/devices")), loadsBefore);
    }
}

TEST(ParentPolicy, AppListsLoadOrStaySilent)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    const QString apps = QStringLiteral("api/v1/devices/dev_a/apps");
    harness.service.reply("GET", apps, 200, jsonObject(R"({"apps":[{"packageName":"org.kde.kate","label":"Kate"}]})"));
    const std::optional<ManagedAppsInfo> info = harness.run(parent.loadApps(QStringLiteral("dev_a")));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->apps.size(), 1);
    EXPECT_EQ(*info,
              ManagedAppsInfo::fromJson(jsonObject(R"({"apps":[{"packageName":"org.kde.kate","label":"Kate"}]})")));

    // With no reply the result is empty and the banner stays unset, unlike a device list load,
    // which reports being offline.
    harness.service.reply("GET", apps, FakeReply::dropConnection());
    EXPECT_FALSE(harness.run(parent.loadApps(QStringLiteral("dev_a"))));
    EXPECT_FALSE(parent.banner());
}
