/*
 * Reads the wall and steady clocks through std::chrono and builds a calendar from the zone files
 * under one folder, whose path is the only state kept.
 */
#include "systemclock.h"

#include <QFile>

#include <chrono>

namespace Platform {

SystemClock::SystemClock(QString etc)
    : m_etc(std::move(etc))
{
}

Date SystemClock::now() const
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromEpoch(std::chrono::duration<double>(sinceEpoch).count());
}

double SystemClock::elapsed() const
{
    // Counts from the steady clock's own epoch, so only the difference between two readings means
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Calendar SystemClock::calendar() const
{
    // The link that the system's tools make: …/zoneinfo/Europe/Berlin.
    const QString link = QFile::symLinkTarget(m_etc + QStringLiteral("/localtime"));
    const QLatin1StringView zoneinfo("/zoneinfo/");
    // A target of /usr/share/zoneinfo/Europe/Berlin leaves Europe/Berlin; a missing file or one
    // that is no link gives an empty target and falls through.
    if (const qsizetype at = link.lastIndexOf(zoneinfo); at >= 0) {
        const QTimeZone zone(link.mid(at + zoneinfo.size()).toUtf8());
        if (zone.isValid())
            return Calendar(zone);
    }
    QFile named(m_etc + QStringLiteral("/timezone"));
    if (named.open(QIODevice::ReadOnly)) {
        const QTimeZone zone(named.readLine(256).trimmed());
        if (zone.isValid())
            return Calendar(zone);
    }
    return Calendar(QTimeZone::utc());
}

} // namespace Platform
