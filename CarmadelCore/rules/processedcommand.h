#pragma once

#include "base/date.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The remembered result of one handled parent command.
struct ProcessedCommand
{
    // "APPLIED", "FAILED" or "UNSUPPORTED".
    QString state;
    QString detail;
    // Local time at which the command was handled.
    Date at;

    bool operator==(const ProcessedCommand &) const = default;

    QJsonObject toJson() const;
    // Strict: all three keys are required.
    static std::optional<ProcessedCommand> fromStored(const QJsonObject &stored);
};
