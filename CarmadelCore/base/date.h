#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <compare>

// A moment, stored as seconds since 2001-01-01T00:00:00Z. This is exactly the
// form written to local files, so write → read → compare is bit-exact.
// Times on the wire are whole seconds since 1970 (see epochSeconds()).
class Date
{
public:
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double referenceToEpoch = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference)
        : m_seconds(secondsSinceReference)
    {
    }

    static constexpr Date fromEpoch(double epochSeconds) { return Date(epochSeconds - referenceToEpoch); }
    static Date fromDateTime(const QDateTime &dateTime);

    constexpr double secondsSinceReference() const { return m_seconds; }
    constexpr double epochSeconds() const { return m_seconds + referenceToEpoch; }
    // Whole epoch seconds as sent to the family service (truncated, saturated).
    qint64 wholeEpochSeconds() const;
    QDateTime toDateTime() const;

    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }
    constexpr double secondsSince(Date other) const { return m_seconds - other.m_seconds; }

    constexpr Date operator+(double seconds) const { return addingSeconds(seconds); }
    constexpr Date operator-(double seconds) const { return addingSeconds(-seconds); }
    constexpr double operator-(Date other) const { return secondsSince(other); }

    constexpr bool operator==(const Date &) const = default;
    constexpr auto operator<=>(const Date &) const = default;

private:
    double m_seconds = 0;
};
