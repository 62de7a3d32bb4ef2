/*
 * Builds a lock command, created now and with a lifetime of 900 seconds, and pushes it through the
 * fake service.
 */
#include "benchservice.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

void pushLock(FakeFamilyService &service)
{
    // A fresh id for each call keeps repeated pushes apart as separate commands.
    const QString id = QStringLiteral("cmd-bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    service.push({{QStringLiteral("type"), QStringLiteral("EXECUTE_COMMAND")},
                  {QStringLiteral("command"),
                   QJsonObject{{QStringLiteral("commandId"), id},
                               {QStringLiteral("type"), QStringLiteral("LOCK_APP")},
                               {QStringLiteral("createdAtEpoch"), QDateTime::currentSecsSinceEpoch()},
                               {QStringLiteral("ttlSeconds"), 900}}}});
}
