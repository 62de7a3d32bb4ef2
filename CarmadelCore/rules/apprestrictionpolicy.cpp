#include "apprestrictionpolicy.h"

#include "texts/mactext.h"

#include <algorithm>

namespace AppRestrictionPolicy {

namespace {
const QStringList browserIds{
    QStringLiteral("com.google.chrome"),        QStringLiteral("com.apple.safari"),
    QStringLiteral("org.mozilla.firefox"),      QStringLiteral("com.microsoft.edgemac"),
    QStringLiteral("com.brave.browser"),        QStringLiteral("com.operasoftware.opera"),
    QStringLiteral("com.vivaldi.vivaldi"),      QStringLiteral("company.thebrowser.browser"),
    QStringLiteral("com.coccoc.coccocbrowser"),
};
const QStringList gamePrefixes{
    QStringLiteral("com.valvesoftware.steam"),
    QStringLiteral("com.epicgames.launcher"),
    QStringLiteral("com.roblox."),
    QStringLiteral("com.mojang.minecraftlauncher"),
    QStringLiteral("com.riotgames"),
    QStringLiteral("com.blizzard"),
    QStringLiteral("com.apple.chess"),
    QStringLiteral("net.battle.app"),
};
const QStringList videoSocialPrefixes{
    QStringLiteral("com.hnc.discord"),    QStringLiteral("org.videolan.vlc"),   QStringLiteral("com.apple.tv"),
    QStringLiteral("com.spotify.client"), QStringLiteral("com.netflix"),        QStringLiteral("tv.twitch"),
    QStringLiteral("com.tiktok"),         QStringLiteral("com.facebook"),       QStringLiteral("com.instagram"),
    QStringLiteral("com.vng.zalo"),       QStringLiteral("com.google.youtube"), QStringLiteral("com.apple.music"),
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
        QStringLiteral("com.google.Chrome"),       QStringLiteral("com.apple.Safari"),
        QStringLiteral("org.mozilla.firefox"),     QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("com.valvesoftware.steam"), QStringLiteral("com.epicgames.launcher"),
        QStringLiteral("com.hnc.Discord"),         QStringLiteral("org.videolan.vlc"),
        QStringLiteral("com.roblox.RobloxPlayer"), QStringLiteral("com.mojang.minecraftlauncher"),
    };
    return list;
}

const QSet<QString> &appleContentApps()
{
    static const QSet<QString> apps{
        QStringLiteral("com.apple.Safari"),       QStringLiteral("com.apple.TV"),
        QStringLiteral("com.apple.Music"),        QStringLiteral("com.apple.podcasts"),
        QStringLiteral("com.apple.iBooksX"),      QStringLiteral("com.apple.Chess"),
        QStringLiteral("com.apple.AppStore"),     QStringLiteral("com.apple.PhotoBooth"),
        QStringLiteral("com.apple.garageband10"), QStringLiteral("com.apple.iMovieApp"),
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
