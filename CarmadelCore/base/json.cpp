/*
 * Reads and writes JSON values on top of a few range-checked number conversions. The free readers
 * look at one field at a time and keep no state. StrictReader shares m_ok among its reads:
 * required() and optional() clear it on a mismatch and nothing sets it again, so a caller can read
 * a whole record in any order and test ok() once before using the values.
 */
#include "json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>
#include <limits>

namespace Json {

qint64 saturatingInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    // This test is strict because -2^63 is itself a valid qint64 and casts exactly.
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

int saturatingInt(double value)
{
    // Going through 64 bits first settles NaN and the infinities, so only int's own limits remain
    // to be tested: 3e9 gives 2147483647.
    const qint64 wide = saturatingInt64(value);
    if (wide > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (wide < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(wide);
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which end
    // was passed.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

std::optional<double> numberValue(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

std::optional<qint64> wholeInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    // A LongLong variant means that Qt holds the number as an integer, so 9007199254740993 comes
    // back unchanged instead of being rounded to a neighbouring double.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // These tests must precede the cast, which is undefined for a value out of range. 2.5 gives
    // nothing, and the upper bound is strict because 2^63 does not fit.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0
        && number < 9223372036854775808.0)
        return qint64(number);
    return std::nullopt;
}

std::optional<qint64> integerOrFlag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    // Unlike wholeInteger(), this cuts a fraction instead of refusing it: 2.9 gives 2.
    if (value.isDouble())
        return saturatingInt64(value.toDouble());
    return std::nullopt;
}

QString string(const QJsonObject &object, const QString &key, const QString &fallback)
{
    return optionalString(object, key).value_or(fallback);
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

bool boolean(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    // No conversion takes place: the number 1 or the text "true" gives the fallback.
    return value.isBool() ? value.toBool() : fallback;
}

double number(const QJsonObject &object, const QString &key, double fallback)
{
    return optionalNumber(object, key).value_or(fallback);
}

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble())
        return value.toDouble();
    return std::nullopt;
}

qint64 integer(const QJsonObject &object, const QString &key, qint64 fallback)
{
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const auto value = optionalNumber(object, key);
    if (!value)
        return std::nullopt;
    // Any number yields a value here: -2.7 gives -2, and 1e300 gives the largest qint64.
    return saturatingInt64(*value);
}

QJsonObject object(const QJsonObject &object, const QString &key)
{
    // A missing or mistyped field gives an empty object, so nested reads can be chained without a
    // check between them.
    return object.value(key).toObject();
}

QJsonArray array(const QJsonObject &object, const QString &key)
{
    return object.value(key).toArray();
}

std::optional<QJsonValue> parseFragment(const QByteArray &bytes)
{
    // Qt parses only objects and arrays at the top level: wrap the value in
    // an array and take its single element.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // The size test refuses bytes that are valid only inside the brackets: "1,2" would give two
    // elements, and empty bytes none.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

QByteArray serializeFragment(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts the two brackets off again: [42] has four bytes, and the two from index 1 are 42.
    return wrapped.mid(1, wrapped.size() - 2);
}

QJsonValue StrictReader::required(const QString &key, QJsonValue::Type type)
{
    QJsonValue value = m_object.value(key);
    // A missing key reads as Undefined, so this one comparison covers missing, null and mistyped
    // fields. The null value returned then becomes an empty text, 0, false or an empty container
    // in the calling reader.
    if (value.type() != type) {
        m_ok = false;
        return {};
    }
    return value;
}

std::optional<QJsonValue> StrictReader::optional(const QString &key, QJsonValue::Type type)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A mistyped field returns nothing, just as an absent one does; only ok() tells them apart.
    if (value.type() != type) {
        m_ok = false;
        return std::nullopt;
    }
    return value;
}

QString StrictReader::string(const QString &key)
{
    return required(key, QJsonValue::String).toString();
}

bool StrictReader::boolean(const QString &key)
{
    return required(key, QJsonValue::Bool).toBool();
}

double StrictReader::number(const QString &key)
{
    return required(key, QJsonValue::Double).toDouble();
}

qint64 StrictReader::integer(const QString &key)
{
    const auto whole = wholeInteger(required(key, QJsonValue::Double));
    // required() lets every number through, so a fraction such as 1.5 is failed here.
    if (!whole)
        m_ok = false;
    return whole.value_or(0);
}

Date StrictReader::date(const QString &key)
{
    // The stored number counts from 2001, not 1970, so it goes to the constructor and not to
    // fromEpoch().
    return Date(number(key));
}

QJsonObject StrictReader::object(const QString &key)
{
    return required(key, QJsonValue::Object).toObject();
}

QJsonArray StrictReader::array(const QString &key)
{
    return required(key, QJsonValue::Array).toArray();
}

std::optional<QString> StrictReader::optionalString(const QString &key)
{
    const auto value = optional(key, QJsonValue::String);
    return value ? std::optional(value->toString()) : std::nullopt;
}

std::optional<double> StrictReader::optionalNumber(const QString &key)
{
    const auto value = optional(key, QJsonValue::Double);
    return value ? std::optional(value->toDouble()) : std::nullopt;
}

std::optional<qint64> StrictReader::optionalInteger(const QString &key)
{
    const auto value = optional(key, QJsonValue::Double);
    if (!value)
        return std::nullopt;
    const auto whole = wholeInteger(*value);
    // Only a number that is present but not whole gets here with nothing; an absent key has
    // already returned without touching m_ok.
    if (!whole)
        m_ok = false;
    return whole;
}

std::optional<Date> StrictReader::optionalDate(const QString &key)
{
    const auto value = optionalNumber(key);
    // Nothing stays nothing, so an absent date is not mistaken for 0, the first moment of 2001.
    return value ? std::optional(Date(*value)) : std::nullopt;
}

std::optional<bool> StrictReader::optionalBoolean(const QString &key)
{
    const auto value = optional(key, QJsonValue::Bool);
    return value ? std::optional(value->toBool()) : std::nullopt;
}

} // namespace Json
