#pragma once

#include "activewindow.h"
#include "schedulerule.h"

#include "base/calendar.h"

#include <QList>

#include <optional>

// Answers which schedule window is in force at a moment and when the next one
// begins. Built on the spot from the rules and the caller's calendar; keeps
// nothing between questions. Times are the start of a local day plus the
// rule's minutes, an absolute offset that a clock change does not move.
class ScheduleEngine
{
public:
    struct Start
    {
        Date start;
        QString name;

        bool operator==(const Start &) const = default;
    };

    ScheduleEngine(QList<ScheduleRule> rules, Calendar calendar);

    // The window in force at `at`, minute resolution. The first rule in list
    // order that is in force wins.
    std::optional<ActiveWindow> active(Date at) const;
    // The earliest window start strictly after `after`, searched over today
    // and the next seven days; between equal starts the rule listed first.
    std::optional<Start> nextStart(Date after) const;

private:
    QList<ScheduleRule> m_rules;
    Calendar m_calendar;
};
