/*
 * The record lives in the settings alone and is loaded anew for each check or failure.
 * recordFailure() sets the lock's start, and isLocked() measures from it and clears a lock that
 * has run out, so it has to be asked before a new failure is counted.
 */
#include "offlinepinattempts.h"

#include "Platform/settings.h"
#include "base/clock.h"
#include "base/settingskeys.h"

#include <QVariantMap>

#include <algorithm>

namespace {
const QString failuresKey = QStringLiteral("failures");
const QString lockedAtKey = QStringLiteral("lockedAt");
}

OfflinePinAttempts::OfflinePinAttempts(Platform::Settings &settings, const Clock &clock)
    : m_settings(settings)
    , m_clock(clock)
{
}

bool OfflinePinAttempts::isLocked()
{
    Record record = load();
    if (!record.lockedAt)
        return false;
    const Date now = m_clock.now();
    // Locked at 1000 with the clock set back to 400, the lock now runs until 700 instead of 1300.
    if (now < *record.lockedAt) {
        record.lockedAt = now;
        store(record);
        return true;
    }
    if (now - *record.lockedAt < lockSeconds)
        return true;
    reset();
    return false;
}

void OfflinePinAttempts::recordFailure()
{
    Record record = load();
    // Capped before adding, so the count stops at the limit: 4 becomes 5, and 5 stays 5.
    record.failures = std::min(record.failures, limit - 1) + 1;
    // Further failures do not prolong a lock already set.
    if (record.failures >= limit && !record.lockedAt)
        record.lockedAt = m_clock.now();
    store(record);
}

void OfflinePinAttempts::reset()
{
    m_settings.remove(SettingsKeys::offlinePinAttempts);
}

OfflinePinAttempts::Record OfflinePinAttempts::load() const
{
    const QVariantMap stored = m_settings.dictionary(SettingsKeys::offlinePinAttempts).value_or(QVariantMap());
    Record record;
    bool ok = false;
    record.failures = std::clamp(stored.value(failuresKey).toInt(&ok), 0, limit);
    if (!ok)
        record.failures = 0;
    // Without a readable time there is no lock, even at a full count; the next failure starts one.
    const double lockedAt = stored.value(lockedAtKey).toDouble(&ok);
    if (ok)
        record.lockedAt = Date(lockedAt);
    return record;
}

void OfflinePinAttempts::store(const Record &record)
{
    QVariantMap stored{{failuresKey, record.failures}};
    if (record.lockedAt)
        stored.insert(lockedAtKey, record.lockedAt->secondsSinceReference());
    m_settings.setDictionary(SettingsKeys::offlinePinAttempts, stored);
}
