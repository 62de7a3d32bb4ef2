#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QtGlobal>

#include <optional>

// Whether mascot reminders are on and at which minutes before a break they
// come (the milestones). When off the list is empty; when on, every milestone
// lies in 0…120, occurs once, and the list runs from the largest down.
class MirukReminderSettings
{
public:
    static constexpr int maxMilestone = 120;

    // Normalizes: drops values outside 0…120 and duplicates, sorts descending;
    // not enabled keeps no milestones.
    MirukReminderSettings(bool enabled, const QList<qint64> &milestones);

    static const QList<qint64> &defaultMilestones();
    static const MirukReminderSettings &standard();
    static const MirukReminderSettings &off();

    // Reads the family service's "reminderSettings" value, either the current
    // object form or the older list of rows; never fails.
    static MirukReminderSettings parse(const std::optional<QJsonValue> &value);
    // The same value as kept in the user defaults: JSON text, possibly a bare
    // value; the standard settings when it is not JSON.
    static MirukReminderSettings parseStored(const QByteArray &json);

    bool enabled() const { return m_enabled; }
    const QList<int> &milestones() const { return m_milestones; }

    bool operator==(const MirukReminderSettings &) const = default;

private:
    bool m_enabled = false;
    QList<int> m_milestones;
};
