#pragma once

#include "base/date.h"

#include <QString>

// One occurrence of a schedule rule's window.
struct ActiveWindow
{
    // The rule's id, "@", and the whole Unix seconds of the start of the day
    // on which this occurrence began (the previous day for the morning part
    // of an overnight window). Names one occurrence, so one can be lifted
    // without touching the rule's later ones.
    QString key;
    QString name;
    Date start;
    Date end;

    bool operator==(const ActiveWindow &) const = default;
};
