// The JSON helpers every reader is built on: bare values, number conversions
// and the strict reader of stored records.
#include "fuzzsupport.h"

#include "base/json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every value passes through the first three checks, whatever its type; the saturation checks need
// a real double, so other types leave before them.
void checkNumbers(const QJsonValue &value)
{
    if (const auto whole = Json::wholeInteger(value))
        FUZZ_CHECK(value.isDouble());
    if (const auto number = Json::numberValue(value))
        FUZZ_CHECK(value.isDouble() || value.isString());
    // A flag that converts must give exactly 1 or 0; a number that converts here is not compared.
    if (const auto flag = Json::integerOrFlag(value); flag && value.isBool())
        FUZZ_CHECK(*flag == (value.toBool() ? 1 : 0));
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    // The limits compare as doubles: 2^63 is exact, while the largest qint64, one less, would
    // round up to it. Hence >= at the top but < at the bottom, where -2^63 still fits. The last
    // branch casts only what fits, so the cast is defined: -2.7 gives -2.
    const qint64 saturated = Json::saturatingInt64(number);
    if (std::isnan(number))
        FUZZ_CHECK(saturated == 0);
    else if (number >= 0x1p63)
        FUZZ_CHECK(saturated == std::numeric_limits<qint64>::max());
    else if (number < -0x1p63)
        FUZZ_CHECK(saturated == std::numeric_limits<qint64>::min());
    else
        FUZZ_CHECK(saturated == qint64(std::trunc(number)));
    // The narrower conversion must agree with the wide one cut to int: 3e9 gives 2147483647, and
    // NaN stays 0.
    FUZZ_CHECK(Json::saturatingInt(number)
               == std::clamp<qint64>(saturated, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // The sum is not compared, only computed. At -2^63 the negated number saturates to the
    // maximum.
    Json::saturatingAdd(saturated, Json::saturatingInt64(-number));
}

// Every strict read of every key, with each type: none may crash, and a key
// read with its own type keeps the reader's verdict.
void readStrictly(const QJsonObject &object)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        // This reader meets mismatched types on purpose, so its verdict is not looked at; the
        // matching read below needs a fresh one.
        Json::StrictReader reader(object);
        reader.string(key);
        reader.boolean(key);
        reader.number(key);
        reader.integer(key);
        reader.date(key);
        reader.object(key);
        reader.array(key);
        reader.optionalString(key);
        reader.optionalNumber(key);
        reader.optionalInteger(key);
        reader.optionalDate(key);
        reader.optionalBoolean(key);

        Json::StrictReader typed(object);
        if (it->isString())
            typed.string(key);
        else if (it->isBool())
            typed.boolean(key);
        else if (it->isArray())
            typed.array(key);
        else if (it->isObject())
            typed.object(key);
        else if (it->isDouble())
            typed.number(key);
        // A null matches none of the branches above, so either verdict is accepted for it.
        FUZZ_CHECK(typed.ok() || it->isNull());

        Json::string(object, key);
        Json::optionalString(object, key);
        Json::boolean(object, key);
        Json::number(object, key);
        Json::optionalNumber(object, key);
        Json::integer(object, key);
        Json::optionalInteger(object, key);
        Json::object(object, key);
        Json::array(object, key);
        checkNumbers(*it);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const auto value = Json::parseFragment(input);
    if (!value)
        return 0;

    // A value written and read again is the same value.
    const QByteArray written = Json::serializeFragment(*value);
    const auto reread = Json::parseFragment(written);
    // The reread must exist before it is compared.
    FUZZ_CHECK(reread && *reread == *value);

    checkNumbers(*value);
    if (value->isObject())
        readStrictly(value->toObject());
    // Only one level is opened: in [[1]] the inner array reaches checkNumbers, but its 1 does not.
    if (value->isArray()) {
        const QJsonArray elements = value->toArray();
        for (const QJsonValue &element : elements) {
            checkNumbers(element);
            if (element.isObject())
                readStrictly(element.toObject());
        }
    }
    return 0;
}
