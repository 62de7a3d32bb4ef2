/*
 * Checks how a JSON history entry becomes a CommandHistoryItem. Each test parses literal text into
 * an object, hands it to CommandHistoryItem::fromJson and compares the optional result. Without a
 * command_id that is text there is no item, while an entry that has just the id is still accepted
 * and takes defaults.
 */
#include "rules/commandhistoryitem.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
}

TEST(CommandHistoryItem, ReadsAnEntryOfTheHistory)
{
    // Both detail keys are filled, so the expected value shows that enforcement_details wins over
    // failure_reason.
    const auto item = CommandHistoryItem::fromJson(parse(R"({
        "command_id": "c1", "type": "LOCK_APP", "state": "APPLIED", "target_device_id": "dev_1",
        "enforcement_details": "macOS: done", "failure_reason": "unused", "created_at": "2024-05-01 10:00:00"})"));
    const CommandHistoryItem expected{
        "c1", "LOCK_APP", "APPLIED", "dev_1", QStringLiteral("macOS: done"), Date::fromEpoch(1714557600)};
    EXPECT_EQ(item, expected);
}

TEST(CommandHistoryItem, DefaultsAndTheDetailFallback)
{
    struct Case
    {
        const char *json;
        std::optional<QString> detail;
        std::optional<Date> createdAt;
    };
    // A failure_reason stands in when enforcement_details is absent or not text, as with the
    // number 3. Epoch 0 counts as no date, so midnight on 1970-01-01 gives none while one second
    // later gives Date::fromEpoch(1).
    const Case cases[] = {
        {R"({"command_id": "c1"})", std::nullopt, std::nullopt},
        {R"({"command_id": "c1", "failure_reason": "offline"})", QStringLiteral("offline"), std::nullopt},
        {R"({"command_id": "c1", "enforcement_details": 3, "failure_reason": "offline"})", QStringLiteral("offline"),
         std::nullopt},
        {R"({"command_id": "c1", "created_at": ""})", std::nullopt, std::nullopt},
        {R"({"command_id": "c1", "created_at": "yesterday"})", std::nullopt, std::nullopt},
        {R"({"command_id": "c1", "created_at": 1714557600})", std::nullopt, std::nullopt},
        {R"({"command_id": "c1", "created_at": "1970-01-01 00:00:00"})", std::nullopt, std::nullopt},
        {R"({"command_id": "c1", "created_at": "1970-01-01 00:00:01"})", std::nullopt, Date::fromEpoch(1)},
    };
    for (const Case &c : cases) {
        const auto item = CommandHistoryItem::fromJson(parse(c.json));
        // Leaves the test before an empty optional could be dereferenced below.
        ASSERT_TRUE(item) << c.json;
        EXPECT_EQ(item->type, QString()) << c.json;
        EXPECT_EQ(item->targetDeviceId, QString()) << c.json;
        EXPECT_EQ(item->detail, c.detail) << c.json;
        EXPECT_EQ(item->createdAt, c.createdAt) << c.json;
    }
    EXPECT_EQ(CommandHistoryItem::fromJson(parse(R"({"commandId": "c1"})")), std::nullopt);
    EXPECT_EQ(CommandHistoryItem::fromJson(parse(R"({"command_id": 1})")), std::nullopt);
}
