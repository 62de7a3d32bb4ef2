#pragma once

#include "base/date.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class Clock;

namespace Platform {
class Settings;
}

// Seconds of active use of the current local day, kept in the settings
// dictionary "Carmadel_UsageToday" {"date": "yyyy-MM-dd", "seconds": n}.
class UsageTracker
{
public:
    static constexpr qint64 maxSeconds = 86400;

    // Reads the stored day of the clock's now; a value of another day starts
    // at 0. Writes nothing until the first flush.
    UsageTracker(Platform::Settings &settings, const Clock &clock);

    // The local day of `moment` in the clock's time zone, "yyyy-MM-dd".
    QString today(Date moment) const;

    // Books the stretch since activeSince (and restarts it at `now`), rolls
    // the day, clamps and stores.
    void flush(Date now);

    QString date() const { return m_date; }
    qint64 seconds() const { return m_seconds; }
    // When the current stretch of active use began; nothing while the
    // computer sleeps, is locked or has not started.
    std::optional<Date> activeSince;

private:
    Platform::Settings &m_settings;
    const Clock &m_clock;
    QString m_date;
    qint64 m_seconds = 0;
};
