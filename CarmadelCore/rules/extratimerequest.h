#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// A child's pending request for extra minutes, as the parent console lists it.
struct ExtraTimeRequest
{
    QString id;
    QString deviceId;
    QString deviceName;
    qint64 minutes = 15;

    // Reads one object of the requests list, every key in camelCase or
    // snake_case; nothing without a request id text.
    static std::optional<ExtraTimeRequest> fromJson(const QJsonObject &json);

    bool operator==(const ExtraTimeRequest &) const = default;
};
