/*
 * Checks the decision whether a running app must be closed, and the groups under which an app is
 * suggested. The decision combines the app's identifier and kind with the mode and app list of a
 * ChildState and a separate locked flag. Protection overrides both modes, so a protected app stays
 * open even when it is listed for blocking or missing from the allow list. Suggestions come from
 * the identifier and the display name and may combine several groups.
 */
#include "rules/apprestrictionpolicy.h"
#include "support/scopedguards.h"

#include <gtest/gtest.h>

using namespace AppRestrictionPolicy;

TEST(AppRestrictionPolicy, ProtectedApps)
{
    // Case matters: "com.apple.safari" is protected, but "com.apple.Safari" in the next list is
    // not.
    for (const char *id : {"com.carmadel.mac", "com.carmadel.mac.dev", "com.apple.finder", "com.apple.safari"})
        EXPECT_TRUE(isProtected(id)) << id;
    // Sharing leading letters is not enough, as "com.carmadelx" shows, and an empty identifier is
    // not protected either.
    for (const char *id : {"com.apple.Safari", "com.apple.TV", "com.apple.Chess", "com.google.Chrome", "",
                           "com.carmadelx", "org.apple.notes"})
        EXPECT_FALSE(isProtected(id)) << id;
}

TEST(AppRestrictionPolicy, ShouldCloseInBothModes)
{
    // An absent list and an empty one mean different things: without a list the built-in one
    // applies in both modes, while an empty list really lists nothing.
    const auto state = [](const char *mode, std::optional<QStringList> apps) {
        ChildState s;
        s.restrictionMode = mode;
        s.managedApps = apps;
        return s;
    };
    const ChildState blockDefault = state("BLOCKLIST", std::nullopt);
    const ChildState blockEmpty = state("BLOCKLIST", QStringList{});
    const ChildState blockVlc = state("BLOCKLIST", QStringList{"org.videolan.vlc", "com.apple.finder"});
    const ChildState oddMode = state("", QStringList{"org.videolan.vlc"});
    const ChildState allowDefault = state("ALLOWLIST", std::nullopt);
    const ChildState allowEmpty = state("ALLOWLIST", QStringList{});
    const ChildState allowVlc = state("ALLOWLIST", QStringList{"org.videolan.vlc"});
    struct Case
    {
        const char *name;
        const ChildState &state;
        // Neither a missing nor an empty identifier leads to closing, even under an empty allow
        // list that closes other regular apps.
        std::optional<QString> id;
        // This flag matters in allow mode, where an app that is not regular stays open although it
        // is unlisted. In block mode a listed app is closed even when the flag is false.
        bool regular;
        bool locked;
        bool close;
    };
    // Unless locked is true, nothing is closed. In block mode, with "org.videolan.vlc" and
    // "com.apple.finder" listed, the first is closed and the second stays because it is protected.
    // In allow mode without a stored list, "com.google.Chrome" stays because the built-in list
    // holds it, while "org.example.game" is closed.
    const Case cases[] = {
        {"not locked", blockDefault, "com.google.Chrome", true, false, false},
        {"no identifier", allowEmpty, std::nullopt, true, true, false},
        {"empty identifier", allowEmpty, "", true, true, false},
        {"default list", blockDefault, "com.google.Chrome", true, true, true},
        {"default list, maker's content app", blockDefault, "com.apple.Safari", true, true, true},
        {"membership is case-sensitive", blockDefault, "com.google.chrome", true, true, false},
        {"empty block list", blockEmpty, "com.google.Chrome", true, true, false},
        {"listed background app", blockVlc, "org.videolan.vlc", false, true, true},
        {"protected even when listed", blockVlc, "com.apple.finder", true, true, false},
        {"other mode values block", oddMode, "org.videolan.vlc", true, true, true},
        {"allow list, not regular", allowEmpty, "org.example.helper", false, true, false},
        {"allow list empty", allowEmpty, "org.example.game", true, true, true},
        {"allow list empty, protected", allowEmpty, "com.carmadel.mac", true, true, false},
        {"allow list, listed", allowVlc, "org.videolan.vlc", true, true, false},
        {"allow list, unlisted", allowVlc, "com.google.Chrome", true, true, true},
        {"allow list default", allowDefault, "com.google.Chrome", true, true, false},
        {"allow list default, unlisted", allowDefault, "org.example.game", true, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shouldClose(c.id, c.regular, c.state, c.locked), c.close) << c.name;
}

TEST(AppRestrictionPolicy, SuggestionGroups)
{
    struct Case
    {
        const char *id;
        const char *name;
        Suggestions groups;
    };
    // The identifier "org.example.x" matches no group, so those rows test the name alone. Matching
    // ignores case and treats composed and decomposed accents alike, and a name with words from
    // two groups gets both flags.
    const Case cases[] = {
        {"com.roblox.RobloxPlayer", "Roblox", Suggestion::games},
        {"com.google.Chrome", "Google Chrome", Suggestion::browsers},
        {"com.apple.TV", "TV", Suggestion::videoSocial},
        {"com.apple.Music", "Music", Suggestion::videoSocial},
        {"org.example.x", "Game Browser", Suggestion::games | Suggestion::browsers},
        {"org.example.x", "TRÌNH DUYỆT Web", Suggestion::browsers},
        // The same words in decomposed form.
        {"org.example.x", "Tri\u0300nh duye\u0323\u0302t", Suggestion::browsers},
        {"org.example.x", "YouTube Minecraft", Suggestion::games | Suggestion::videoSocial},
        {"com.apple.Notes", "Notes", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(suggestions(c.id, QString::fromUtf8(c.name)), c.groups) << c.id << " " << c.name;
}

TEST(AppRestrictionPolicy, SuggestionLabelsInOrder)
{
    // Labels depend on the language, so it is set to English while they are compared with fixed
    // texts.
    ScopedLangEnvironment english("en");
    QStringList labels;
    // The order of allSuggestions is part of what is checked, since the labels are compared as a
    // list.
    for (Suggestion suggestion : allSuggestions)
        labels.append(label(suggestion));
    EXPECT_EQ(labels, (QStringList{"Games", "Browsers", "Video & social"}));
}
