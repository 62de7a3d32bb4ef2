#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// One parent command as a child computer receives it, from a realtime
// message, a pending-command row, or made at the computer itself.
struct IncomingCommand
{
    QString commandId;
    // An upper-case word such as "LOCK_APP", compared exactly.
    QString type;
    QJsonObject payload;
    // Creation time on the server in Unix seconds; 0 = unknown.
    qint64 createdAtEpoch = 0;
    qint64 ttlSeconds = 900;

    bool operator==(const IncomingCommand &) const = default;

    // The "command" object of a realtime "EXECUTE_COMMAND" message. Nothing
    // without a non-empty "commandId" text or a "type" text.
    static std::optional<IncomingCommand> fromWsCommand(const QJsonObject &command);
    // One row of "pendingCommands" (snake_case keys; the payload may be a
    // text holding a JSON object).
    static std::optional<IncomingCommand> fromPendingRow(const QJsonObject &row);

    // The payload value at `key` as a whole number: a number (or a boolean)
    // with its fraction cut off and saturated to 64 bits, or a text of an
    // optional sign and digits only. Nothing otherwise.
    std::optional<qint64> integer(const QString &key) const;

    // The server's UTC time text ("yyyy-MM-dd HH:mm:ss", or an ISO 8601
    // internet date-time) in Unix seconds; 0 when absent or unreadable.
    static qint64 sqliteUTCEpoch(const std::optional<QString> &text);
};
