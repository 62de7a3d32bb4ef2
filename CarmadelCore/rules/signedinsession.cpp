/*
 * Turns one object of the sessions list into a session and words it for display. Only the id is
 * required: other fields that do not read stay at their defaults, and title() and detail() replace
 * or leave out what is missing.
 */
#include "signedinsession.h"

#include "familyjson.h"
#include "relativetime.h"

#include "texts/desktoplang.h"
#include "texts/mactext.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

std::optional<SignedInSession> SignedInSession::fromJson(const QJsonObject &json)
{
    using FamilyJson::text;
    const auto id = text(json, QStringLiteral("sessionId"));
    if (!id)
        return std::nullopt;
    SignedInSession session;
    session.id = *id;
    // Without a platform text the default "unknown" stays, which title() words as
    // "platform.other".
    session.platform = text(json, QStringLiteral("platform")).value_or(session.platform);
    session.deviceName = text(json, QStringLiteral("deviceName"));
    session.loginMethod = text(json, QStringLiteral("loginMethod"));
    // A time that does not read leaves lastUsedAt empty but keeps the session.
    if (const auto lastUsed = text(json, QStringLiteral("lastUsedAt")))
        session.lastUsedAt = parseLastUsed(*lastUsed);
    session.country = text(json, QStringLiteral("country"));
    session.isCurrent = json.value(QStringLiteral("isCurrent")).toBool(false);
    return session;
}

std::optional<Date> SignedInSession::parseLastUsed(const QString &text)
{
    // Fixes the positions the slices below rely on: the date is the first 10 characters, the time
    // starts at index 11.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text.first(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.sliced(11), QStringLiteral("HH:mm:ss"));
    // The pattern checks digits only, so a month 13 or an hour 24 gets this far and is rejected
    // here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // The zone has to be named, as QDateTime would otherwise take the local one.
    return Date::fromDateTime(QDateTime(day, time, QTimeZone::utc()));
}

QString SignedInSession::title() const
{
    if (deviceName && !deviceName->isEmpty())
        return *deviceName;
    if (platform == u"iOS")
        return QStringLiteral("iPhone");
    if (platform == u"iPadOS")
        return QStringLiteral("iPad");
    if (platform == u"Android")
        return MacText::t(QStringLiteral("platform.android_phone"));
    if (platform == u"macOS")
        return MacText::t(QStringLiteral("platform.mac"));
    if (platform == u"Windows")
        return MacText::t(QStringLiteral("platform.windows"));
    if (platform == u"Web")
        return MacText::t(QStringLiteral("platform.browser"));
    return MacText::t(QStringLiteral("platform.other"));
}

QString SignedInSession::detail(Date now) const
{
    return detail(now, DesktopLang::current().locale());
}

QString SignedInSession::detail(Date now, const QLocale &locale) const
{
    QStringList parts;
    // The current session shows no last-used time even when it has one; a session with neither
    // adds no part.
    if (isCurrent)
        parts << MacText::t(QStringLiteral("sessions.current"));
    else if (lastUsedAt)
        parts << MacText::t(QStringLiteral("sessions.used"),
                            {{QStringLiteral("a"), RelativeTime::format(*lastUsedAt, now, locale)}});
    if (loginMethod == u"google")
        parts << QStringLiteral("qua Google");
    else if (loginMethod == u"apple")
        parts << QStringLiteral("qua Apple");
    // Absent parts are never appended, so the join leaves no stray separator, and a session with
    // no parts gives an empty text.
    if (country && !country->isEmpty())
        parts << *country;
    return parts.join(QStringLiteral(" · "));
}
