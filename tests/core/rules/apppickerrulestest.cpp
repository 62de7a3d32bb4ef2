/*
 * Checks the rules that turn a stored child state into an editable selection of apps and then into
 * the JSON to save. A Snapshot carries the mode text, the block set and the allow set, in that
 * order, and the mode decides which of the two sets is active. Selections start from initial,
 * change through toggle, are compared by hasChanges and canSave, and leave through payload. The
 * functions return new values and share no state, so each case stands alone.
 */
#include "rules/apppickerrules.h"
#include "rules/apprestrictionpolicy.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace AppPickerRules;

namespace {
using Set = QSet<QString>;
const QString allow = "ALLOWLIST";
const QString block = "BLOCKLIST";
}

TEST(AppPickerRules, StartsFromTheState)
{
    const Snapshot fresh = initial(ChildState());
    const QStringList &defaults = AppRestrictionPolicy::defaultBlocklist();
    // With no stored app list, block mode starts from the built-in list, while the allow mode
    // below starts empty.
    EXPECT_EQ(fresh, Snapshot(block, Set(defaults.begin(), defaults.end()), {}));
    EXPECT_FALSE(hasChanges(fresh, fresh));
    QStringList sorted = defaults;
    sorted.sort();
    // Comparing with the whole sorted list also proves that no built-in entry is protected,
    // because payload would have dropped it.
    EXPECT_EQ(payload(fresh).value("managedPackages"), QJsonArray::fromStringList(sorted));
    EXPECT_EQ(sorted.first(), "com.apple.Safari");

    ChildState allowing;
    allowing.restrictionMode = allow;
    EXPECT_EQ(initial(allowing), Snapshot(allow, {}, {}));
    allowing.managedApps = QStringList{"org.videolan.vlc", "com.apple.finder"};
    EXPECT_EQ(initial(allowing), Snapshot(allow, {}, {"org.videolan.vlc", "com.apple.finder"}));

    ChildState oddMode;
    // Only the exact upper-case text means allow mode, so this one falls back to block. The list
    // is present but empty, which must stay empty instead of bringing back the built-in list.
    oddMode.restrictionMode = "allowlist";
    oddMode.managedApps = QStringList{};
    EXPECT_EQ(initial(oddMode), Snapshot(block, {}, {}));
}

TEST(AppPickerRules, EveryAppOfTheBuiltInListHasAName)
{
    for (const QString &app : AppRestrictionPolicy::defaultBlocklist()) {
        const std::optional<QString> name = builtInName(app);
        ASSERT_TRUE(name) << app.toStdString();
        // A dot would suggest that an identifier was returned where a readable name belongs.
        EXPECT_FALSE(name->contains(u'.')) << app.toStdString();
    }
    EXPECT_EQ(builtInName("org.example.game"), std::nullopt);
}

TEST(AppPickerRules, Toggles)
{
    const Snapshot blocking(block, {"com.google.Chrome"}, {"org.videolan.vlc"});
    const Snapshot allowing(allow, {"com.google.Chrome"}, {"org.videolan.vlc"});
    struct Case
    {
        const char *name;
        Snapshot from;
        Set apps;
        // The mode passed to toggle picks the list to edit and becomes the mode of the result,
        // whatever mode the snapshot had before.
        QString mode;
        bool on;
        Snapshot to;
    };
    // Protected apps are filtered out before selecting, and the other list is cleared only if
    // something remains. Adding "com.hnc.Discord" to the block set therefore empties the allow
    // set, while adding only "com.apple.finder" leaves both sets alone and changes at most the
    // mode. Deselecting neither filters nor clears the other list, so a protected app that is
    // already listed can still be removed.
    const Case cases[] = {
        {"protected apps are never selected",
         blocking,
         {"com.carmadel.mac", "com.apple.finder"},
         block,
         true,
         blocking},
        {"selecting clears the other list",
         blocking,
         {"com.hnc.Discord"},
         block,
         true,
         Snapshot(block, {"com.google.Chrome", "com.hnc.Discord"}, {})},
        {"only the unprotected of several",
         allowing,
         {"com.hnc.Discord", "com.apple.finder"},
         allow,
         true,
         Snapshot(allow, {}, {"org.videolan.vlc", "com.hnc.Discord"})},
        {"deselecting what is not there", blocking, {"com.hnc.Discord"}, block, false, blocking},
        {"deselecting keeps the other list",
         allowing,
         {"org.videolan.vlc"},
         allow,
         false,
         Snapshot(allow, {"com.google.Chrome"}, {})},
        {"deselecting does not filter",
         Snapshot(block, {"com.apple.finder"}, {}),
         {"com.apple.finder"},
         block,
         false,
         Snapshot(block, {}, {})},
        {"the mode switches even when nothing is selected",
         blocking,
         {"com.apple.finder"},
         allow,
         true,
         Snapshot(allow, {"com.google.Chrome"}, {"org.videolan.vlc"})},
        {"other mode texts mean block list", allowing, {}, "allowlist", false, blocking},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toggle(c.from, c.apps, c.mode, c.on), c.to) << c.name;
    // The overload for a single app must give the same result as a set holding just that app.
    EXPECT_EQ(toggle(blocking, QString("com.hnc.Discord"), block, true),
              toggle(blocking, Set{"com.hnc.Discord"}, block, true));
}

TEST(AppPickerRules, ChangesAndSaving)
{
    const Snapshot start(block, {"a"}, {});
    struct Case
    {
        const char *name;
        Snapshot current;
        bool changed;
    };
    // Only the mode and the active list count. Adding "b" to the allow set while block mode is
    // active is no change, but adding it to the block set is.
    const Case cases[] = {
        {"same", Snapshot(block, {"a"}, {}), false},
        {"only the other list", Snapshot(block, {"a"}, {"b"}), false},
        {"active list", Snapshot(block, {"a", "b"}, {}), true},
        {"mode with both lists empty", Snapshot(allow, {}, {}), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hasChanges(start, c.current), c.changed) << c.name;
        // With true and false as the last two arguments, canSave follows hasChanges. Either flag
        // the other way round forbids saving, even when there are changes.
        EXPECT_EQ(canSave(start, c.current, true, false), c.changed) << c.name;
        EXPECT_FALSE(canSave(start, c.current, false, false)) << c.name;
        EXPECT_FALSE(canSave(start, c.current, true, true)) << c.name;
    }
    // Both active lists are empty here, so the mode alone makes the difference. In the table above
    // the active list changed as well.
    EXPECT_TRUE(hasChanges(Snapshot(block, {}, {}), Snapshot(allow, {}, {})));
}

TEST(AppPickerRules, EmptyListNeedsConfirmation)
{
    struct Case
    {
        const char *name;
        Snapshot snapshot;
        bool confirm;
    };
    // Only the active list matters: an app in the block set does not spare an empty allow list
    // from confirmation. One unprotected app is enough to make it unnecessary.
    const Case cases[] = {
        {"empty allow list", Snapshot(allow, {"com.google.Chrome"}, {}), true},
        {"empty block list", Snapshot(block, {}, {"org.videolan.vlc"}), true},
        // Saved without the protected apps, this list is empty.
        {"allow list of protected apps only", Snapshot(allow, {}, {"com.apple.finder", "com.carmadel.mac"}), true},
        {"one app", Snapshot(allow, {}, {"com.apple.finder", "org.videolan.vlc"}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(needsEmptyConfirmation(c.snapshot), c.confirm) << c.name;
}

TEST(AppPickerRules, PayloadLeavesOutProtectedAppsAndSortsByCodePoint)
{
    const Snapshot snapshot(allow, {"org.blocked"},
                            {"org.videolan.vlc", "com.apple.finder", "Org.Zed", "com.apple.TV"});
    // Upper-case letters come before lower-case ones by code point, so "Org.Zed" leads and
    // "com.apple.TV" follows. The list of the other mode is written as an empty array even though
    // the snapshot still holds "org.blocked" there.
    EXPECT_EQ(payload(snapshot),
              (QJsonObject{
                  {"managedPackages", QJsonArray{"Org.Zed", "com.apple.TV", "org.videolan.vlc"}},
                  {"otherModePackages", QJsonArray()},
                  {"restrictionMode", "ALLOWLIST"},
              }));
}
