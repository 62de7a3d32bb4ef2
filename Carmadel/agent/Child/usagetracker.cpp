/*
 * Adds up the seconds of active use of one local day and stores them with their date. The owner
 * sets activeSince when use begins; each flush books the time since then, moves activeSince to now
 * and writes the total. The date decides whether a stored or running total still counts, so a new
 * day starts from 0.
 */
#include "usagetracker.h"

#include "Platform/settings.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/settingskeys.h"

#include <QVariantMap>

#include <algorithm>

namespace {
const QString dateKey = QStringLiteral("date");
const QString secondsKey = QStringLiteral("seconds");

bool isInteger(const QVariant &value)
{
    // A stored value of another type, such as a string or a floating-point number, is not
    // converted; the count then stays at 0.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
}

UsageTracker::UsageTracker(Platform::Settings &settings, const Clock &clock)
    : m_settings(settings)
    , m_clock(clock)
    , m_date(today(clock.now()))
{
    const auto stored = m_settings.dictionary(SettingsKeys::usageToday);
    if (!stored)
        return;
    const QVariant date = stored->value(dateKey);
    if (date.typeId() != QMetaType::QString || date.toString() != m_date)
        return;
    const QVariant seconds = stored->value(secondsKey);
    if (isInteger(seconds))
        m_seconds = seconds.toLongLong();
}

QString UsageTracker::today(Date moment) const
{
    return m_clock.calendar().localDate(moment).toString(QStringLiteral("yyyy-MM-dd"));
}

void UsageTracker::flush(Date now)
{
    const QString day = today(now);
    if (activeSince) {
        // For a stretch from 23:50 to 00:10 the new day gets 600 s, replacing the old day's total.
        const Date midnight = m_clock.calendar().startOfDay(now);
        if (*activeSince < midnight) {
            // The day rolled during the stretch: only its part after midnight
            // belongs to the new day.
            m_date = day;
            m_seconds = Json::saturatingInt64(now - midnight);
        } else {
            // The stretch began today but the total is from an earlier day, as when the computer
            // slept past midnight; the old total must not be carried over.
            if (m_date != day) {
                m_date = day;
                m_seconds = 0;
            }
            // A clock set back since the stretch began books nothing.
            const qint64 stretch = std::max<qint64>(0, Json::saturatingInt64(now - *activeSince));
            m_seconds = Json::saturatingAdd(m_seconds, stretch);
        }
        // Restarted here so that the next flush does not book the same seconds again.
        activeSince = now;
    } else if (m_date != day) {
        m_date = day;
        m_seconds = 0;
    }
    // The total can pass a day's 86400 s, as on a 25-hour day when the clocks go back, and is then
    // held at that limit.
    m_seconds = std::min(m_seconds, maxSeconds);
    m_settings.setDictionary(SettingsKeys::usageToday, QVariantMap{{dateKey, m_date}, {secondsKey, m_seconds}});
}
