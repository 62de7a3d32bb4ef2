#pragma once

#include "base/clock.h"

#include <QString>

namespace Platform {

// The system's wall clock and its steady clock. The calendar is in the zone
// the system is set to, read from its files each time (a change of the
// system's zone shows at the next look): the zone /etc/localtime links to,
// else the one /etc/timezone names, else UTC. TZ is not read: it is the
// user's to set for the processes they start, the agent's among them, and
// would move the agent's day.
class SystemClock final : public Clock
{
public:
    // `etc`: the folder of those files.
    explicit SystemClock(QString etc = QStringLiteral("/etc"));

    Date now() const override;
    double elapsed() const override;
    Calendar calendar() const override;

private:
    QString m_etc;
};

} // namespace Platform
