#pragma once

#include "date.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <optional>

// Helpers for the two ways JSON is read here:
// - records from the family service are read tolerantly: each field has one key
//   and one default, and a value of the wrong type reads as the default;
// - records stored on this computer are read strictly with StrictReader: a
//   missing key or a wrong type makes the whole record unreadable.
namespace Json {

// Converts a double to the 64-bit range without undefined behaviour:
// values beyond the range saturate, NaN becomes 0, fractions are truncated.
qint64 saturatingInt64(double value);
// Same for int.
int saturatingInt(double value);
// a + b, saturated to the 64-bit range.
qint64 saturatingAdd(qint64 a, qint64 b);

// The whole number a JSON number holds, exactly: integers parsed or written by
// Qt keep all 64 bits (a double would round those beyond 2^53). Nothing for a
// fraction, a number beyond the 64-bit range or any other type.
std::optional<qint64> wholeInteger(const QJsonValue &value);

// The number a value holds: a JSON number, or a text that reads wholly as a
// number (the service sends some numbers as texts). Nothing otherwise.
std::optional<double> numberValue(const QJsonValue &value);

// A number the service may send as a JSON number or as a boolean (1 or 0),
// saturated to 64 bits. Nothing for any other value.
std::optional<qint64> integerOrFlag(const QJsonValue &value);

// Tolerant readers: the field's value, or the default when it is missing or of
// another type.
QString string(const QJsonObject &object, const QString &key, const QString &fallback = {});
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
bool boolean(const QJsonObject &object, const QString &key, bool fallback = false);
double number(const QJsonObject &object, const QString &key, double fallback = 0);
std::optional<double> optionalNumber(const QJsonObject &object, const QString &key);
qint64 integer(const QJsonObject &object, const QString &key, qint64 fallback = 0);
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
QJsonObject object(const QJsonObject &object, const QString &key);
QJsonArray array(const QJsonObject &object, const QString &key);

// Bare JSON values (fragments such as `42`, `"text"` or `null`) next to
// objects and arrays. Nothing when the bytes are not one JSON value.
std::optional<QJsonValue> parseFragment(const QByteArray &bytes);
QByteArray serializeFragment(const QJsonValue &value);

// Strict reading of a stored record: every read of a missing key or of a
// value of the wrong type marks the reader failed; the record is then
// discarded as a whole.
class StrictReader
{
public:
    explicit StrictReader(QJsonObject object)
        : m_object(std::move(object))
    {
    }

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    const QJsonObject &object() const { return m_object; }

    QString string(const QString &key);
    bool boolean(const QString &key);
    double number(const QString &key);
    // A whole number that fits in 64 bits.
    qint64 integer(const QString &key);
    Date date(const QString &key);
    QJsonObject object(const QString &key);
    QJsonArray array(const QString &key);

    // Optional fields: absent or null reads as nothing; another type fails.
    std::optional<QString> optionalString(const QString &key);
    std::optional<double> optionalNumber(const QString &key);
    std::optional<qint64> optionalInteger(const QString &key);
    std::optional<Date> optionalDate(const QString &key);
    std::optional<bool> optionalBoolean(const QString &key);

private:
    QJsonValue required(const QString &key, QJsonValue::Type type);
    std::optional<QJsonValue> optional(const QString &key, QJsonValue::Type type);

    QJsonObject m_object;
    bool m_ok = true;
};

} // namespace Json
