/*
 * Turns one JSON object into a history record; only the id is required, and other fields that do
 * not read become empty or absent.
 */
#include "commandhistoryitem.h"

#include "familyjson.h"
#include "incomingcommand.h"

using FamilyJson::text;

std::optional<CommandHistoryItem> CommandHistoryItem::fromJson(const QJsonObject &json)
{
    const auto id = text(json, QStringLiteral("command_id"));
    if (!id)
        return std::nullopt;
    CommandHistoryItem item;
    item.id = *id;
    item.type = text(json, QStringLiteral("type")).value_or(QString());
    item.state = text(json, QStringLiteral("state")).value_or(QString());
    item.targetDeviceId = text(json, QStringLiteral("target_device_id")).value_or(QString());
    // An empty text under the first key still counts as the detail; the failure reason is read
    // only when that key gives no text.
    item.detail = text(json, QStringLiteral("enforcement_details"));
    if (!item.detail)
        item.detail = text(json, QStringLiteral("failure_reason"));
    // The service's "yyyy-MM-dd HH:mm:ss" time in UTC.
    const qint64 created = IncomingCommand::sqliteUTCEpoch(text(json, QStringLiteral("created_at")));
    if (created >= 1)
        item.createdAt = Date::fromEpoch(double(created));
    return item;
}
