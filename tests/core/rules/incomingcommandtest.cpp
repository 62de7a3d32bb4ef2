/*
 * Checks the two ways an IncomingCommand is read, fromWsCommand for the realtime form and
 * fromPendingRow for stored rows, along with the helpers for time texts and payload integers. Both
 * forms need a non-empty id and a textual type, and both fall back to creation time 0 and a
 * lifetime of 900 seconds. They differ in key spelling, in how time is given and in whether a
 * payload may be text.
 */
#include "rules/incomingcommand.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {
QJsonObject parse(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    // Malformed test text would otherwise turn silently into an empty object and could match rows
    // that expect an empty payload or no command.
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

constexpr qint64 maxInt64 = std::numeric_limits<qint64>::max();
constexpr qint64 minInt64 = std::numeric_limits<qint64>::min();
// 2024-05-01T10:00:00Z
constexpr qint64 mayFirst = 1714557600;
}

TEST(IncomingCommand, ReadsTheRealtimeForm)
{
    struct Case
    {
        const char *json;
        std::optional<IncomingCommand> command;
    };
    // An empty type is accepted although an empty id is not. A textual payload is not parsed in
    // this form and gives an empty object. The creation time is a number cut to whole seconds,
    // with true read as 1, while a lifetime given as text is ignored in favour of 900.
    const Case cases[] = {
        {R"({"commandId":"c1","type":"LOCK_APP","payload":{"a":[1,"x",null]},"createdAtEpoch":1000.9,"ttlSeconds":60,
            "extra":1})",
         IncomingCommand{"c1", "LOCK_APP", parse(R"({"a":[1,"x",null]})"), 1000, 60}},
        {R"({"commandId":"c1","type":""})", IncomingCommand{"c1", "", {}, 0, 900}},
        {R"({"commandId":"c1","type":"T","payload":"{}","createdAtEpoch":true,"ttlSeconds":"60"})",
         IncomingCommand{"c1", "T", {}, 1, 900}},
        // Numbers beyond the 64-bit range saturate.
        {R"({"commandId":"c1","type":"T","createdAtEpoch":-1e30,"ttlSeconds":1e20})",
         IncomingCommand{"c1", "T", {}, minInt64, maxInt64}},
        {R"({"type":"T"})", std::nullopt},
        {R"({"commandId":"","type":"T"})", std::nullopt},
        {R"({"commandId":7,"type":"T"})", std::nullopt},
        {R"({"commandId":"c1"})", std::nullopt},
        {R"({"commandId":"c1","type":1})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncomingCommand::fromWsCommand(parse(c.json)), c.command) << c.json;
}

TEST(IncomingCommand, ReadsThePendingRowForm)
{
    struct Case
    {
        const char *json;
        std::optional<IncomingCommand> command;
    };
    // The payload may be an object or text holding one; text that is not JSON, or that holds an
    // array, gives an empty payload without rejecting the row. The creation time has to be text
    // here, so the plain number 1714557600 is read as 0, which means unknown.
    const Case cases[] = {
        {R"({"command_id":"c1","type":"REDUCE_EXTRA_TIME","payload":"{\"minutes\":30}",
            "created_at":"2024-05-01 10:00:00","ttl_seconds":60.5})",
         IncomingCommand{"c1", "REDUCE_EXTRA_TIME", parse(R"({"minutes":30})"), mayFirst, 60}},
        {R"({"command_id":"c1","type":"T","payload":{"minutes":30}})",
         IncomingCommand{"c1", "T", parse(R"({"minutes":30})"), 0, 900}},
        {R"({"command_id":"c1","type":"T","payload":"not json","ttl_seconds":"60"})",
         IncomingCommand{"c1", "T", {}, 0, 900}},
        {R"({"command_id":"c1","type":"T","payload":"[1]","created_at":1714557600})",
         IncomingCommand{"c1", "T", {}, 0, 900}},
        {R"({"command_id":"c1","type":"T","ttl_seconds":1e20})", IncomingCommand{"c1", "T", {}, 0, maxInt64}},
        {R"({"commandId":"c1","type":"T"})", std::nullopt},
        {R"({"command_id":"","type":"T"})", std::nullopt},
        {R"({"command_id":"c1"})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncomingCommand::fromPendingRow(parse(c.json)), c.command) << c.json;
}

TEST(IncomingCommand, ServerTimeTexts)
{
    struct Case
    {
        std::optional<QString> text;
        qint64 epoch;
    };
    // The form with a space is read as UTC and may carry a fraction, whereas the form with T needs
    // Z or an offset and takes no fraction. Offsets are subtracted: 12:30 at +02:30 and 03:00 at
    // -07:00 are both 10:00 UTC. Impossible dates, hour 24 and bare numbers give 0, the same as no
    // text.
    const Case cases[] = {
        {"2024-05-01 10:00:00", mayFirst},
        {"2024-05-01 10:00:00.123", mayFirst},
        {"2024-05-01 10:00:00 UTC", mayFirst},
        {"2024-05-01T10:00:00Z", mayFirst},
        {"2024-05-01T12:30:00+02:30", mayFirst},
        {"2024-05-01T03:00:00-07:00", mayFirst},
        {"2024-05-01T10:00:00.5Z", 0},
        {"2024-05-01T10:00:00", 0},
        {"2024-02-30 10:00:00", 0},
        {"2024-05-01 24:00:00", 0},
        {"1714557600", 0},
        {"", 0},
        {std::nullopt, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncomingCommand::sqliteUTCEpoch(c.text), c.epoch) << c.text.value_or("(none)").toStdString();
}

TEST(IncomingCommand, PayloadIntegers)
{
    const IncomingCommand command{"c", "T",
                                  parse(R"({"n":30,"f":30.9,"neg":-30.9,"t":true,"s":"45","plus":"+45","minus":"-45",
                                           "inner":"4 5","lead":" 45","sign":"-","huge":"99999999999999999999",
                                           "big":1e20,"empty":"","null":null,"list":[1]})"),
                                  0, 900};
    struct Case
    {
        const char *key;
        std::optional<qint64> value;
    };
    // Text must be an optional sign followed by digits and nothing else, so even a leading space
    // is refused. Out-of-range values depend on the kind: the JSON number 1e20 saturates, but a
    // digit string that is too long gives no value. Fractions are cut towards zero.
    const Case cases[] = {
        {"n", 30},
        {"f", 30},
        {"neg", -30},
        {"t", 1},
        {"s", 45},
        {"plus", 45},
        {"minus", -45},
        {"inner", std::nullopt},
        {"lead", std::nullopt},
        {"sign", std::nullopt},
        {"huge", std::nullopt},
        {"big", maxInt64},
        {"empty", std::nullopt},
        {"null", std::nullopt},
        {"list", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(command.integer(c.key), c.value) << c.key;
}
