#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One weekly window during which the computer is limited. The server and the
// policy-update body use the same six keys as the stored form.
struct ScheduleRule
{
    QString id;
    QString name;
    // Start and end as "HH:mm" in the calendar's zone; an end before the
    // start makes an overnight window.
    QString startTime;
    QString endTime;
    // The days on which the window begins, 1 = Monday … 7 = Sunday; empty
    // means every day.
    QList<int> daysOfWeek;
    bool isEnabled = true;

    bool operator==(const ScheduleRule &) const = default;

    // Tolerant reading of a rule from the server: nothing without a start or
    // end time; every other key falls back to its default.
    static std::optional<ScheduleRule> fromJson(const QJsonObject &json);
    // All six keys, for the server and for storage alike.
    QJsonObject toJson() const;
    // Strict reading of the stored form: every key required, of its type.
    static std::optional<ScheduleRule> fromStored(const QJsonObject &stored);

    // The minute of the day (0 … 1439) of a time such as "7:05" or
    // "08:30:59"; nothing when it does not read.
    static std::optional<int> minutes(const QString &text);
};
