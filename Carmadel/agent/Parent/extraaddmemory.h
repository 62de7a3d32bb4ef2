#pragma once

#include "base/date.h"

#include <QHash>
#include <QString>

// When this console last granted extra time to each device, kept in memory
// for the life of the console: the take-back buttons are offered for ten
// minutes after a grant.
class ExtraAddMemory
{
public:
    static constexpr double recentSeconds = 600;

    void remember(const QString &deviceId, Date at) { m_last.insert(deviceId, at); }
    // A grant later than `now` (the clock was set back) counts as recent.
    bool recentlyAdded(const QString &deviceId, Date now) const
    {
        const auto found = m_last.constFind(deviceId);
        return found != m_last.constEnd() && now - *found < recentSeconds;
    }

private:
    QHash<QString, Date> m_last;
};
