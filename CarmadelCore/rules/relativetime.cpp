/*
 * Splits the work in two: amount picks the largest unit that fits at least once and counts it, and
 * format hands that pair to ICU for the wording. The direction travels in the sign of the count,
 * from the subtraction in amount to the ICU call.
 */
#include "relativetime.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr double day = 86400;

// Largest first, since amount takes the first unit that fits. Seconds must stay last, as the loop
// accepts them even with a count of zero.
constexpr std::array<std::pair<RelativeTime::Unit, double>, 7> units{{
    {RelativeTime::Unit::year, 365 * day},
    {RelativeTime::Unit::month, 30 * day},
    {RelativeTime::Unit::week, 7 * day},
    {RelativeTime::Unit::day, day},
    {RelativeTime::Unit::hour, 3600},
    {RelativeTime::Unit::minute, 60},
    {RelativeTime::Unit::second, 1},
}};

URelativeDateTimeUnit icuUnit(RelativeTime::Unit unit)
{
    switch (unit) {
    case RelativeTime::Unit::year:
        return UDAT_REL_UNIT_YEAR;
    case RelativeTime::Unit::month:
        return UDAT_REL_UNIT_MONTH;
    case RelativeTime::Unit::week:
        return UDAT_REL_UNIT_WEEK;
    case RelativeTime::Unit::day:
        return UDAT_REL_UNIT_DAY;
    case RelativeTime::Unit::hour:
        return UDAT_REL_UNIT_HOUR;
    case RelativeTime::Unit::minute:
        return UDAT_REL_UNIT_MINUTE;
    case RelativeTime::Unit::second:
        break;
    }
    return UDAT_REL_UNIT_SECOND;
}

} // namespace

namespace RelativeTime {

Amount amount(Date moment, Date now)
{
    const double seconds = moment - now;
    // An infinite or undefined difference counts as 0 seconds.
    const double magnitude = std::isfinite(seconds) ? std::fabs(seconds) : 0;
    for (const auto &[unit, length] : units) {
        // Partial units are dropped: 7199 seconds ago are 1 hour, returned as -1.
        const double count = std::floor(magnitude / length);
        if (count >= 1 || unit == Unit::second) {
            // The cap keeps the conversion to qint64 in range for huge differences.
            const auto whole = qint64(std::min(count, 1e15));
            return {unit, seconds < 0 ? -whole : whole};
        }
    }
    return {};
}

QString format(Date moment, Date now, const QLocale &locale)
{
    const Amount relative = amount(moment, now);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.formatNumeric(double(relative.count), icuUnit(relative.unit), text, status);
    // ICU calls do nothing once status holds a failure, so one check covers both the formatter's
    // construction and the formatting.
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace RelativeTime
