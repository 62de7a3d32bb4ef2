/*
 * Turns two JSON shapes of a parent command, the realtime message and the pending row, into the
 * same IncomingCommand. Both readers reject input without an id or a type and fill other gaps with
 * defaults: an empty payload, creation time 0 and a lifetime of 900 seconds. They differ in key
 * names, in the payload, which a row may carry as text, and in the creation time, which is a
 * number in a message and a UTC date text in a row.
 */
#include "incomingcommand.h"

#include "decimal.h"

#include "base/json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace {
constexpr qint64 defaultTtl = 900;

// A number, or a boolean counted as 1 or 0, as a saturated whole number.
std::optional<qint64> numberAsInteger(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble())
        return Json::saturatingInt64(value.toDouble());
    return std::nullopt;
}

// Text that is not a JSON object gives an empty payload, as a value of another kind does, so a bad
// payload does not reject the row.
QJsonObject pendingPayload(const QJsonValue &value)
{
    if (value.isString())
        return QJsonDocument::fromJson(value.toString().toUtf8()).object();
    return value.toObject();
}

// Unix seconds of the date and time in groups 1 to 6 of a match, read as UTC.
std::optional<qint64> utcEpoch(const QRegularExpressionMatch &match)
{
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The patterns only fix the number of digits, so a date such as February 30 or an hour of 24
    // is rejected here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
}

// The server's own form, "yyyy-MM-dd HH:mm:ss" in UTC.
std::optional<qint64> serverTime(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? utcEpoch(match) : std::nullopt;
}

// Date, "T", time to the second and a zone: "Z" or an offset such as +07:00.
std::optional<qint64> internetTime(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})"
                       "(?:Z|([+-])([0-9]{2}):([0-9]{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto epoch = utcEpoch(match);
    // After "Z" groups 8 and 9 are empty and convert to 0, which leaves the time as it is.
    const int offsetHours = match.captured(8).toInt();
    const int offsetMinutes = match.captured(9).toInt();
    if (!epoch || offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    const int offset = (offsetHours * 60 + offsetMinutes) * 60;
    // Local time runs ahead of UTC by a positive offset, so the offset is subtracted:
    // 12:00:00+07:00 becomes 25200 seconds less, 05:00:00 UTC.
    return *epoch - (match.captured(7) == u'-' ? -offset : offset);
}
}

std::optional<IncomingCommand> IncomingCommand::fromWsCommand(const QJsonObject &command)
{
    const auto id = Json::optionalString(command, QStringLiteral("commandId"));
    const auto type = Json::optionalString(command, QStringLiteral("type"));
    if (!id || id->isEmpty() || !type)
        return std::nullopt;
    return IncomingCommand{
        *id,
        *type,
        Json::object(command, QStringLiteral("payload")),
        numberAsInteger(command.value(QStringLiteral("createdAtEpoch"))).value_or(0),
        numberAsInteger(command.value(QStringLiteral("ttlSeconds"))).value_or(defaultTtl),
    };
}

std::optional<IncomingCommand> IncomingCommand::fromPendingRow(const QJsonObject &row)
{
    const auto id = Json::optionalString(row, QStringLiteral("command_id"));
    const auto type = Json::optionalString(row, QStringLiteral("type"));
    if (!id || id->isEmpty() || !type)
        return std::nullopt;
    return IncomingCommand{
        *id,
        *type,
        pendingPayload(row.value(QStringLiteral("payload"))),
        sqliteUTCEpoch(Json::optionalString(row, QStringLiteral("created_at"))),
        numberAsInteger(row.value(QStringLiteral("ttl_seconds"))).value_or(defaultTtl),
    };
}

std::optional<qint64> IncomingCommand::integer(const QString &key) const
{
    const QJsonValue value = payload.value(key);
    if (const auto number = numberAsInteger(value))
        return number;
    if (value.isString())
        return Decimal::parseInteger(value.toString());
    return std::nullopt;
}

qint64 IncomingCommand::sqliteUTCEpoch(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return 0;
    // The first 19 characters hold the server's whole form, so a fraction after the seconds is
    // dropped. An ISO text has "T" where this pattern wants a space, so it fails here and is tried
    // whole below, where a fraction makes it unreadable.
    if (const auto epoch = serverTime(text->left(19)))
        return *epoch;
    return internetTime(*text).value_or(0);
}
