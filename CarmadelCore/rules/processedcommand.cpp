/*
 * Writes a command result as three JSON keys and reads it back, with the time as seconds since
 * Date's reference point.
 */
#include "processedcommand.h"

#include "base/json.h"

namespace {
const QString stateKey = QStringLiteral("state");
const QString detailKey = QStringLiteral("detail");
const QString atKey = QStringLiteral("at");
}

QJsonObject ProcessedCommand::toJson() const
{
    return {{stateKey, state}, {detailKey, detail}, {atKey, at.secondsSinceReference()}};
}

std::optional<ProcessedCommand> ProcessedCommand::fromStored(const QJsonObject &stored)
{
    Json::StrictReader reader(stored);
    ProcessedCommand command{reader.string(stateKey), reader.string(detailKey), reader.date(atKey)};
    // One check after the three reads covers them all, so a partly read command is not returned.
    if (!reader.ok())
        return std::nullopt;
    return command;
}
