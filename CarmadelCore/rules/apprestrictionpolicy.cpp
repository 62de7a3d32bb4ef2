#include "apprestrictionpolicy.h"

#include "texts/mactext.h"

#include <algorithm>

namespace AppRestrictionPolicy {

namespace {
const QStringList browserIds{
    "com.google.chrome",
    "com.apple.safari",
    "org.mozilla.firefox",
    "com.microsoft.edgemac",
    "com.brave.browser",
    "com.operasoftware.opera",
    "com.vivaldi.vivaldi",
    "company.thebrowser.browser",
    "com.coccoc.coccocbrowser",
};
const QStringList gamePrefixes{
    "com.valvesoftware.steam",
    "com.epicgames.launcher",
    "com.roblox.",
    "com.mojang.minecraftlauncher",
    "com.riotgames",
    "com.blizzard",
    "com.apple.chess",
    "net.battle.app",
};
const QStringList videoSocialPrefixes{
    "com.hnc.discord",
    "org.videolan.vlc",
    "com.apple.tv",
    "com.spotify.client",
    "com.netflix",
    "tv.twitch",
    "com.tiktok",
    "com.facebook",
    "com.instagram",
    "com.vng.zalo",
    "com.google.youtube",
    "com.apple.music",
};

bool startsWithAny(const QString &text, const QStringList &prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString &prefix) { return text.startsWith(prefix); });
}

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char *word) { return text.contains(QString::fromUtf8(word)); });
}
}

QString label(Suggestion suggestion)
{
    switch (suggestion) {
    case Suggestion::games:
        return MacText::t(QStringLiteral("apps.sugg_games"));
    case Suggestion::browsers:
        return MacText::t(QStringLiteral("apps.sugg_browsers"));
    case Suggestion::videoSocial:
        return MacText::t(QStringLiteral("apps.sugg_video"));
    }
    Q_UNREACHABLE();
}

const QStringList &defaultBlocklist()
{
    static const QStringList list{
        "com.google.Chrome",
        "com.apple.Safari",
        "org.mozilla.firefox",
        "com.microsoft.edgemac",
        "com.valvesoftware.steam",
        "com.epicgames.launcher",
        "com.hnc.Discord",
        "org.videolan.vlc",
        "com.roblox.RobloxPlayer",
        "com.mojang.minecraftlauncher",
        };
    return list;
}

const QSet<QString> &appleContentApps()
{
    static const QSet<QString> apps{
        "com.apple.Safari",
        "com.apple.TV",
        "com.apple.Music",
        "com.apple.podcasts",
        "com.apple.iBooksX",
        "com.apple.Chess",
        "com.apple.AppStore",
        "com.apple.PhotoBooth",
        "com.apple.garageband10",
        "com.apple.iMovieApp",
        };
    return apps;
}

bool isProtected(const QString &bundleId)
{
    if (bundleId.startsWith(QLatin1StringView("com.carmadel.")))
        return true;
    if (appleContentApps().contains(bundleId))
        return false;
    return bundleId.startsWith(QLatin1StringView("com.apple."));
}

bool shouldClose(const std::optional<QString> &bundleId, bool isRegularApp, const ChildState &state, bool locked)
{
    if (!locked || !bundleId || bundleId->isEmpty() || isProtected(*bundleId))
        return false;
    const QStringList &list = state.managedApps ? *state.managedApps : defaultBlocklist();
    const bool listed = list.contains(*bundleId);
    if (state.restrictionMode == RestrictionMode::allowlist)
        return isRegularApp && !listed;
    return listed;
}

Suggestions suggestions(const QString &bundleId, const QString &name)
{
    const QString id = bundleId.toLower();
    // Composed first, so a name in decomposed form matches the same words.
    const QString lowerName = name.normalized(QString::NormalizationForm_C).toLower();
    Suggestions groups;
    if (browserIds.contains(id) || containsAny(lowerName, {"browser", "trình duyệt"}))
        groups |= Suggestion::browsers;
    if (startsWithAny(id, gamePrefixes) || containsAny(lowerName, {"game", "minecraft", "roblox"}))
        groups |= Suggestion::games;
    if (startsWithAny(id, videoSocialPrefixes) || containsAny(lowerName, {"youtube", "tiktok", "netflix"}))
        groups |= Suggestion::videoSocial;
    return groups;
}

} // namespace AppRestrictionPolicy
