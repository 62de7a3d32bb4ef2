#pragma once

#include <QString>
#include <QtGlobal>

// The next moment the computer becomes locked, which a mascot reminder counts
// down to.
struct MirukTarget
{
    // Whole Unix seconds.
    qint64 lockAtEpoch = 0;
    // "temp" or "sched", "@", lockAtEpoch: different for every break.
    QString revision;

    bool operator==(const MirukTarget &) const = default;
};
