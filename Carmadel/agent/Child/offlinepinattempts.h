#pragma once

#include "base/date.h"

#include <optional>

class Clock;

namespace Platform {
class Settings;
}

// Wrong parent PINs tried against the stored verifiers while the family
// service could not be reached. Five in a row close the offline check for
// five minutes of the wall clock; the count and the lock are kept in the
// settings, so a restart lifts neither. The service keeps its own count for
// the checks it answers.
class OfflinePinAttempts
{
public:
    static constexpr int limit = 5;
    static constexpr double lockSeconds = 300;

    OfflinePinAttempts(Platform::Settings &settings, const Clock &clock);

    // Whether offline checks are refused now. A lock that has run out is
    // dropped with its count; one that lies ahead of a clock set back starts
    // again from now.
    bool isLocked();
    // Counts one wrong PIN; the fifth in a row starts the lock.
    void recordFailure();
    // Forgets the count and any lock (a PIN was verified).
    void reset();

private:
    struct Record
    {
        int failures = 0;
        std::optional<Date> lockedAt;
    };

    Record load() const;
    void store(const Record &record);

    Platform::Settings &m_settings;
    const Clock &m_clock;
};
