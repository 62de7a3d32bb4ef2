/*
 * Covers the JSON helpers from lenient to strict. Number conversions stop at the integer limits,
 * tolerant readers give a default for a missing or unsuitable value, and the strict reader hands
 * back values while remembering in ok() whether a read failed. Fragments are single JSON values of
 * whatever kind, turned from text to value and back.
 */
#include "base/json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Text that is not a JSON object gives an empty object, so a slip in a test's JSON looks like
// missing keys.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
constexpr qint64 maxInt64 = std::numeric_limits<qint64>::max();
constexpr qint64 minInt64 = std::numeric_limits<qint64>::min();
}

TEST(Json, SaturatingConversions)
{
    struct Case
    {
        double in;
        qint64 out;
    };
    // Fractions are cut toward zero, so -42.9 gives -42. The double 2^63 is one above the largest
    // qint64 and saturates, while -2^63 is exactly the smallest; NaN gives 0.
    const Case cases[] = {
        {0, 0},
        {42.9, 42},
        {-42.9, -42},
        {1e20, maxInt64},
        {-1e20, minInt64},
        {9223372036854775808.0, maxInt64},
        {-9223372036854775808.0, minInt64},
        {std::numeric_limits<double>::infinity(), maxInt64},
        {std::nan(""), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Json::saturatingInt64(c.in), c.out) << c.in;
    EXPECT_EQ(Json::saturatingInt(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(Json::saturatingAdd(maxInt64 - 1, 900), maxInt64);
    EXPECT_EQ(Json::saturatingAdd(minInt64 + 1, -900), minInt64);
    EXPECT_EQ(Json::saturatingAdd(1, 2), 3);
}

TEST(Json, TolerantReadersFallBackOnMissingOrWrongType)
{
    const QJsonObject o = parse(R"({"s":"x","n":12.5,"b":true,"big":1e20,"ns":"7","o":{"k":1},"a":[1]})");
    EXPECT_EQ(Json::string(o, "s"), QStringLiteral("x"));
    EXPECT_EQ(Json::string(o, "n", "d"), QStringLiteral("d"));
    EXPECT_EQ(Json::string(o, "missing", "d"), QStringLiteral("d"));
    EXPECT_DOUBLE_EQ(Json::number(o, "n"), 12.5);
    EXPECT_DOUBLE_EQ(Json::number(o, "s", -1), -1);
    EXPECT_TRUE(Json::boolean(o, "b"));
    EXPECT_TRUE(Json::boolean(o, "n", true));
    EXPECT_EQ(Json::integer(o, "n"), 12);
    EXPECT_EQ(Json::integer(o, "big"), maxInt64);
    // The text "7" is no integer for optionalInteger, but numberValue below does read digits in a
    // text.
    EXPECT_EQ(Json::optionalInteger(o, "ns"), std::nullopt);
    EXPECT_EQ(Json::numberValue(o.value("ns")), 7.0);
    EXPECT_EQ(Json::numberValue(QJsonValue("seven")), std::nullopt);
    EXPECT_EQ(Json::object(o, "o").value("k").toInt(), 1);
    EXPECT_TRUE(Json::object(o, "a").isEmpty());
    EXPECT_EQ(Json::array(o, "a").size(), 1);
}

TEST(Json, StrictReaderFailsTheWholeRecord)
{
    {
        Json::StrictReader r(parse(R"({"s":"x","n":1.5,"i":3,"d":-0.125,"opt":null})"));
        EXPECT_EQ(r.string("s"), QStringLiteral("x"));
        EXPECT_DOUBLE_EQ(r.number("n"), 1.5);
        EXPECT_EQ(r.integer("i"), 3);
        EXPECT_EQ(r.date("d"), Date(-0.125));
        // An optional field may be null or absent without failing the record; a value of the wrong
        // type does fail it, as the "o" case below shows.
        EXPECT_EQ(r.optionalString("opt"), std::nullopt);
        EXPECT_EQ(r.optionalDate("absent"), std::nullopt);
        EXPECT_TRUE(r.ok());
    }
    {
        // 64-bit integers beyond 2^53 written by Qt read back exactly.
        QJsonObject stored{{"max", maxInt64}, {"odd", qint64(9007199254740993)}};
        // 9007199254740993 is 2^53 + 1, which a double cannot hold; a reader going through double
        // would return a neighbouring number.
        Json::StrictReader r(QJsonDocument::fromJson(QJsonDocument(stored).toJson()).object());
        EXPECT_EQ(r.integer("max"), maxInt64);
        EXPECT_EQ(r.optionalInteger("odd"), qint64(9007199254740993));
        EXPECT_TRUE(r.ok());
    }
    struct Case
    {
        const char *json;
        std::function<void(Json::StrictReader &)> read;
    };
    const Case failing[] = {
        {R"({})", [](auto &r) { r.string("s"); }},
        {R"({"s":1})", [](auto &r) { r.string("s"); }},
        {R"({"i":1.5})", [](auto &r) { r.integer("i"); }},
        {R"({"i":1e20})", [](auto &r) { r.integer("i"); }},
        {R"({"o":1})", [](auto &r) { r.optionalString("o"); }},
        {R"({"b":0})", [](auto &r) { r.boolean("b"); }},
    };
    // A failure belongs to the reader, so each case gets a fresh one.
    for (const Case &c : failing) {
        Json::StrictReader r(parse(c.json));
        c.read(r);
        EXPECT_FALSE(r.ok()) << c.json;
    }
}

TEST(Json, FragmentsRoundTrip)
{
    struct Case
    {
        const char *text;
        QJsonValue value;
    };
    // The texts are in compact form without spaces, because serializing must give back the same
    // bytes.
    const Case cases[] = {
        {"42", QJsonValue(42)},
        {"\"on\"", QJsonValue("on")},
        {"null", QJsonValue(QJsonValue::Null)},
        {"true", QJsonValue(true)},
        {"[1,2]", QJsonValue(QJsonArray{1, 2})},
        {"{\"a\":1}", QJsonValue(QJsonObject{{"a", 1}})},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Json::parseFragment(c.text), c.value) << c.text;
        EXPECT_EQ(Json::serializeFragment(c.value), QByteArray(c.text));
    }
    // Wrapped in brackets, "1,2" would parse as an array of two values, so a parser that wraps its
    // input must also check that it got exactly one.
    for (const char *bad : {"", "1,2", "{", "nope", "]["})
        EXPECT_EQ(Json::parseFragment(bad), std::nullopt) << bad;
}
