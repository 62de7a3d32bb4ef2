/*
 * Reads one device's app reply into sorted apps and sets of limited ids, with a default for what
 * cannot be read. The mode is read before the allowed and blocked sets, because the managed set
 * stands in for a missing one of them only when the mode matches. Equality compares apps by id, so
 * a new label alone is no change unless it moves an app in the order.
 */
#include "managedappsinfo.h"

#include "familyjson.h"
#include "texts/desktoplang.h"

#include <QJsonArray>

#include <algorithm>

namespace {
constexpr QLatin1StringView allowlist{"ALLOWLIST"};
constexpr QLatin1StringView blocklist{"BLOCKLIST"};

// "apps" counts only as a list of objects as a whole.
QList<ManagedAppsInfo::App> readApps(const QJsonObject &json)
{
    const QJsonValue value = json.value(QLatin1StringView("apps"));
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    // One element that is not an object empties the whole list, while an object without a package
    // name is only skipped below.
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return element.isObject(); }))
        return {};

    QList<ManagedAppsInfo::App> apps;
    for (const QJsonValue &element : array) {
        const QJsonObject app = element.toObject();
        const auto id = FamilyJson::text(app, QStringLiteral("packageName"));
        if (!id)
            continue;
        apps.append({*id, FamilyJson::text(app, QStringLiteral("label")).value_or(*id)});
    }
    return apps;
}
}

ManagedAppsInfo ManagedAppsInfo::fromJson(const QJsonObject &json)
{
    return fromJson(json, QCollator(DesktopLang::current().locale()));
}

ManagedAppsInfo ManagedAppsInfo::fromJson(const QJsonObject &json, const QCollator &collator)
{
    ManagedAppsInfo info;
    info.apps = readApps(json);
    // The caller's collator is const, so the case setting is changed on a copy.
    QCollator caseless = collator;
    caseless.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(info.apps.begin(), info.apps.end(),
                     [&caseless](const App &a, const App &b) { return caseless.compare(a.label, b.label) < 0; });

    info.managed = FamilyJson::textSet(json, QStringLiteral("managedPackages")).value_or(QSet<QString>());
    info.mode = FamilyJson::text(json, QStringLiteral("restrictionMode")).value_or(QString(blocklist));
    // With managed {a, b}, mode "ALLOWLIST" and neither list sent, allowed becomes {a, b} and
    // blocked stays empty. A list that was read wins over this fallback.
    info.allowed = FamilyJson::textSet(json, QStringLiteral("allowedPackages"))
                       .value_or(info.mode == allowlist ? info.managed : QSet<QString>());
    info.blocked = FamilyJson::textSet(json, QStringLiteral("blockedPackages"))
                       .value_or(info.mode == blocklist ? info.managed : QSet<QString>());
    info.reported = FamilyJson::flag(json, QStringLiteral("reported")).value_or(false);
    info.supported = FamilyJson::flag(json, QStringLiteral("inventorySupported")).value_or(true);
    return info;
}

bool ManagedAppsInfo::operator==(const ManagedAppsInfo &other) const
{
    const auto sameId = [](const App &a, const App &b) { return a.id == b.id; };
    return std::equal(apps.begin(), apps.end(), other.apps.begin(), other.apps.end(), sameId)
        && managed == other.managed && allowed == other.allowed && blocked == other.blocked && mode == other.mode
        && reported == other.reported;
}
