#include "apppickerrules.h"

#include "apprestrictionpolicy.h"

#include <QHash>
#include <QJsonArray>

namespace AppPickerRules {

namespace {
QString normalizedMode(const QString &mode)
{
    return mode == RestrictionMode::allowlist ? RestrictionMode::allowlist : RestrictionMode::blocklist;
}

QSet<QString> &activeSet(Snapshot &snapshot)
{
    return snapshot.mode == RestrictionMode::allowlist ? snapshot.allowed : snapshot.blocked;
}

QSet<QString> &otherSet(Snapshot &snapshot)
{
    return snapshot.mode == RestrictionMode::allowlist ? snapshot.blocked : snapshot.allowed;
}

// The list that is saved, sorted by code point.
QStringList savedList(const Snapshot &snapshot)
{
    QStringList list;
    for (const QString &app : snapshot.active()) {
        if (!AppRestrictionPolicy::isProtected(app))
            list.append(app);
    }
    list.sort();
    return list;
}
}

std::optional<QString> builtInName(const QString &app)
{
    // The apps' own names, the same in every language.
    static const QHash<QString, QString> names{
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Microsoft Edge")},
        {QStringLiteral("com.valvesoftware.steam"), QStringLiteral("Steam")},
        {QStringLiteral("com.epicgames.launcher"), QStringLiteral("Epic Games Launcher")},
        {QStringLiteral("com.hnc.Discord"), QStringLiteral("Discord")},
        {QStringLiteral("org.videolan.vlc"), QStringLiteral("VLC")},
        {QStringLiteral("com.roblox.RobloxPlayer"), QStringLiteral("Roblox")},
        {QStringLiteral("com.mojang.minecraftlauncher"), QStringLiteral("Minecraft Launcher")},
    };
    const auto name = names.constFind(app);
    return name == names.constEnd() ? std::nullopt : std::optional(*name);
}

Snapshot::Snapshot(const QString &restrictionMode, QSet<QString> blockedApps, QSet<QString> allowedApps)
    : mode(normalizedMode(restrictionMode))
    , blocked(std::move(blockedApps))
    , allowed(std::move(allowedApps))
{
}

const QSet<QString> &Snapshot::active() const
{
    return mode == RestrictionMode::allowlist ? allowed : blocked;
}

const QSet<QString> &Snapshot::other() const
{
    return mode == RestrictionMode::allowlist ? blocked : allowed;
}

Snapshot initial(const ChildState &state)
{
    const QStringList none;
    if (state.restrictionMode == RestrictionMode::allowlist) {
        const QStringList &apps = state.managedApps ? *state.managedApps : none;
        return {RestrictionMode::allowlist, {}, QSet<QString>(apps.begin(), apps.end())};
    }
    const QStringList &apps = state.managedApps ? *state.managedApps : AppRestrictionPolicy::defaultBlocklist();
    return {RestrictionMode::blocklist, QSet<QString>(apps.begin(), apps.end()), {}};
}

Snapshot toggle(const Snapshot &snapshot, const QSet<QString> &apps, const QString &mode, bool on)
{
    Snapshot result = snapshot;
    result.mode = normalizedMode(mode);
    if (!on) {
        activeSet(result).subtract(apps);
        return result;
    }
    QSet<QString> selectable;
    for (const QString &app : apps) {
        if (!AppRestrictionPolicy::isProtected(app))
            selectable.insert(app);
    }
    if (selectable.isEmpty())
        return result;
    activeSet(result).unite(selectable);
    // The two lists never hold selections at the same time.
    otherSet(result).clear();
    return result;
}

Snapshot toggle(const Snapshot &snapshot, const QString &app, const QString &mode, bool on)
{
    return toggle(snapshot, QSet<QString>{app}, mode, on);
}

bool hasChanges(const Snapshot &initial, const Snapshot &current)
{
    return initial.mode != current.mode || initial.active() != current.active();
}

bool canSave(const Snapshot &initial, const Snapshot &current, bool appsLoaded, bool saving)
{
    return appsLoaded && !saving && hasChanges(initial, current);
}

bool needsEmptyConfirmation(const Snapshot &snapshot)
{
    return savedList(snapshot).isEmpty();
}

QJsonObject payload(const Snapshot &snapshot)
{
    return {
        {QStringLiteral("managedPackages"), QJsonArray::fromStringList(savedList(snapshot))},
        {QStringLiteral("otherModePackages"), QJsonArray()},
        {QStringLiteral("restrictionMode"), snapshot.mode},
    };
}

} // namespace AppPickerRules
