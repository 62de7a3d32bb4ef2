/*
 * Reads a schedule rule from JSON with two degrees of strictness and turns its times into minutes.
 * fromJson needs only the two time texts and fills in the rest, while fromStored reads back what
 * toJson wrote and requires every key. Times stay as text in the rule, so an unreadable one is
 * found only when minutes parses it.
 */
#include "schedulerule.h"

#include "decimal.h"

#include "base/json.h"
#include "texts/mactext.h"

#include <QJsonArray>

#include <limits>

namespace {
const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString startKey = QStringLiteral("startTime");
const QString endKey = QStringLiteral("endTime");
const QString daysKey = QStringLiteral("daysOfWeek");
const QString enabledKey = QStringLiteral("isEnabled");

// The elements of an array of whole numbers, or nothing when one element is
// not a whole number in the 64-bit range.
std::optional<QList<qint64>> wholeNumbers(const QJsonArray &array)
{
    QList<qint64> numbers;
    numbers.reserve(array.size());
    for (const QJsonValue &value : array) {
        const auto number = Json::wholeInteger(value);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return numbers;
}

QList<int> everyDay()
{
    return {1, 2, 3, 4, 5, 6, 7};
}

// A value that is no array, or has an element that is not a whole number, means every day. Numbers
// outside 1 to 7 are dropped one by one: [0, 3, 9] gives [3].
QList<int> readDays(const QJsonValue &value)
{
    const auto numbers = value.isArray() ? wholeNumbers(value.toArray()) : std::nullopt;
    if (!numbers)
        return everyDay();
    QList<int> days;
    for (qint64 day : *numbers) {
        if (day >= 1 && day <= 7)
            days.append(int(day));
    }
    return days;
}
}

std::optional<ScheduleRule> ScheduleRule::fromJson(const QJsonObject &json)
{
    const auto start = Json::optionalString(json, startKey);
    const auto end = Json::optionalString(json, endKey);
    if (!start || !end)
        return std::nullopt;
    ScheduleRule rule;
    // Without an id the times make one, such as "22:00-07:00", so two such rules with the same
    // times share it.
    rule.id = Json::optionalString(json, idKey).value_or(*start + u'-' + *end);
    const auto name = Json::optionalString(json, nameKey);
    // The default is resolved to text here, so toJson later writes it like a name that was given.
    rule.name = name ? *name : MacText::t(QStringLiteral("schedule.default_name"));
    rule.startTime = *start;
    rule.endTime = *end;
    rule.daysOfWeek = readDays(json.value(daysKey));
    rule.isEnabled = Json::boolean(json, enabledKey, true);
    return rule;
}

QJsonObject ScheduleRule::toJson() const
{
    QJsonArray days;
    for (int day : daysOfWeek)
        days.append(day);
    return {
        {idKey, id},       {nameKey, name}, {startKey, startTime},
        {endKey, endTime}, {daysKey, days}, {enabledKey, isEnabled},
    };
}

std::optional<ScheduleRule> ScheduleRule::fromStored(const QJsonObject &stored)
{
    Json::StrictReader reader(stored);
    ScheduleRule rule;
    rule.id = reader.string(idKey);
    rule.name = reader.string(nameKey);
    rule.startTime = reader.string(startKey);
    rule.endTime = reader.string(endKey);
    rule.isEnabled = reader.boolean(enabledKey);
    const auto days = wholeNumbers(reader.array(daysKey));
    if (!days)
        return std::nullopt;
    for (qint64 day : *days) {
        // The range is checked before the cast, which could otherwise change the number. Days
        // outside 1 to 7 are kept here, unlike in fromJson.
        if (day < std::numeric_limits<int>::min() || day > std::numeric_limits<int>::max())
            return std::nullopt;
        rule.daysOfWeek.append(int(day));
    }
    // Checked once after the last read, so the rule filled in above is returned only when every
    // key was good.
    if (!reader.ok())
        return std::nullopt;
    return rule;
}

std::optional<int> ScheduleRule::minutes(const QString &text)
{
    QList<qint64> numbers;
    // Empty and unreadable parts are skipped, and numbers after the second are ignored: "08:30:15"
    // gives 8 * 60 + 30 = 510.
    for (QStringView part : QStringView(text).split(u':', Qt::SkipEmptyParts)) {
        if (const auto number = Decimal::parseInteger(part))
            numbers.append(*number);
    }
    if (numbers.size() < 2)
        return std::nullopt;
    const qint64 hour = numbers[0];
    const qint64 minute = numbers[1];
    // "24:00" gives nothing, so the largest result is 1439, for 23:59.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return int(hour * 60 + minute);
}
