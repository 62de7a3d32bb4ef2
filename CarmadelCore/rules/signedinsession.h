#pragma once

#include "base/date.h"

#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <optional>

// One signed-in session of the parent account, as the family service lists
// it, with the name and the line the sessions list shows for it.
struct SignedInSession
{
    QString id;
    QString platform = QStringLiteral("unknown");
    std::optional<QString> deviceName;
    std::optional<QString> loginMethod;
    std::optional<Date> lastUsedAt;
    std::optional<QString> country;
    bool isCurrent = false;

    // Reads one object of the sessions list; nothing without a "sessionId"
    // text.
    static std::optional<SignedInSession> fromJson(const QJsonObject &json);
    // "yyyy-MM-dd HH:mm:ss" in UTC, exactly; nothing for any other form.
    static std::optional<Date> parseLastUsed(const QString &text);

    // The device name, else a name for the platform; in the current
    // interface language.
    QString title() const;
    // Whether it is in use or when it was last used (relative to `now`, in
    // `locale`), the sign-in provider and the country, joined by " · ".
    QString detail(Date now, const QLocale &locale) const;
    // The same in the locale of the current interface language.
    QString detail(Date now) const;

    bool operator==(const SignedInSession &) const = default;
};
