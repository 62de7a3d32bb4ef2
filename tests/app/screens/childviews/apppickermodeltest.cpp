/*
 * Runs the app picker's model against a fake agent and checks what it lists, what may be selected
 * and what a save sends. Each test calls open() with a mode, the list the service holds and the
 * installed apps, edits through the model, and then reads the selection or the recorded commands.
 * The state and the command list are shared with the fake, so a test can still change or read them
 * after the model has taken the agent over.
 */
#include "fakepickeragent.h"

#include "ChildViews/apppickermodel.h"

#include "rules/restrictionmode.h"
#include "texts/mactext.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Platform::InstalledApp;

// The tests lean on these pairs: notes and paint have "example" in their identifier but not in
// their name, and mail is an app the picker refuses to switch on.
const InstalledApp minecraft{"com.mojang.minecraftlauncher", "Minecraft"};
const InstalledApp notes{"org.example.notes", "Notes"};
const InstalledApp paint{"org.example.paint", "Paint for kids"};
const InstalledApp mail{"com.apple.mail", "Mail"};

class AppPicker : public ::testing::Test
{
protected:
    // For `managed`, nullopt means that no list was ever sent, while an empty list was sent and
    // holds nothing. A second call replaces the model, so a reference from an earlier call must
    // not be used after it.
    AppPickerModel &open(const QString &mode, std::optional<QStringList> managed,
                         QList<InstalledApp> installed = {minecraft, notes, paint, mail})
    {
        auto agent = std::make_unique<FakePickerAgent>();
        agent->shared->restrictionMode = mode;
        agent->shared->managedApps = std::move(managed);
        agent->apps = std::move(installed);
        // The shared pointers and the raw one are taken before the agent is moved into the model;
        // afterwards `agent` is null.
        state = agent->shared;
        commands = agent->commands;
        fake = agent.get();
        model = std::make_unique<AppPickerModel>(std::move(agent));
        model->load();
        return *model;
    }
    QStringList saved(qsizetype index = 0) const
    {
        QStringList ids;
        // The index is not checked here, so tests first assert the number of commands.
        const QJsonArray packages = commands->at(index).payload.value("managedPackages").toArray();
        for (const QJsonValue &id : packages)
            ids.append(id.toString());
        return ids;
    }
    static QStringList names(const QList<InstalledApp> &apps)
    {
        QStringList list;
        for (const InstalledApp &app : apps)
            list.append(app.name);
        return list;
    }

    std::shared_ptr<ChildState> state;
    std::shared_ptr<QList<IncomingCommand>> commands;
    FakePickerAgent *fake = nullptr;
    std::unique_ptr<AppPickerModel> model;
};

} // namespace

TEST_F(AppPicker, ABlockListNeverSentStartsFromTheBuiltInListShownByName)
{
    AppPickerModel &picker = open(RestrictionMode::blocklist, std::nullopt);
    const QSet<QString> builtIn(AppRestrictionPolicy::defaultBlocklist().cbegin(),
                                AppRestrictionPolicy::defaultBlocklist().cend());
    EXPECT_EQ(picker.current().blocked, builtIn);
    // The installed one by its own name, the others by theirs, never by id.
    const QStringList shown = names(picker.apps());
    // Minecraft is on the built-in list too, and the name from the installed app wins over the
    // list's own "Minecraft Launcher".
    EXPECT_TRUE(shown.contains("Minecraft"));
    EXPECT_FALSE(shown.contains("Minecraft Launcher"));
    EXPECT_TRUE(shown.contains("Google Chrome"));
    EXPECT_TRUE(shown.contains("Microsoft Edge"));
    for (const InstalledApp &app : picker.apps())
        EXPECT_NE(app.name, app.id);
    EXPECT_TRUE(picker.isAbsent("com.google.Chrome"));
    EXPECT_FALSE(picker.isAbsent(minecraft.id));
    // Filling in the built-in list does not count as an edit, so there is nothing to save yet.
    EXPECT_FALSE(picker.canSave());
}

TEST_F(AppPicker, AnotherListedAppNotOnThisComputerIsShownUnderItsIdentifier)
{
    AppPickerModel &picker = open(RestrictionMode::allowlist, QStringList{"org.example.gone", notes.id});
    // With no name known, the identifier takes part in the sorting as if it were one:
    // "org.example.gone" lands between Notes and Paint.
    EXPECT_EQ(names(picker.apps()), QStringList({"Mail", "Minecraft", "Notes", "org.example.gone", "Paint for kids"}));
    EXPECT_TRUE(picker.isAbsent("org.example.gone"));
    EXPECT_FALSE(picker.isAbsent(notes.id));
}

TEST_F(AppPicker, TheListIsSortedByNameWithoutRegardToCase)
{
    AppPickerModel &picker = open(RestrictionMode::allowlist, QStringList{},
                                  {{"b", "beta"}, {"a2", "Alpha"}, {"z", "Zeta"}, {"a1", "alpha"}});
    // A plain character comparison would put Zeta before beta. Alpha and alpha are equal without
    // case, and Alpha comes first although its id a2 sorts after a1.
    EXPECT_EQ(names(picker.apps()), QStringList({"Alpha", "alpha", "beta", "Zeta"}));
}

TEST_F(AppPicker, SwitchingTheModeAloneAsksBeforeSavingAnEmptyList)
{
    AppPickerModel &picker = open(RestrictionMode::blocklist, QStringList{minecraft.id});
    picker.setMode(RestrictionMode::allowlist);
    EXPECT_TRUE(picker.canSave());
    picker.setMode(RestrictionMode::blocklist);
    // Back in the loaded mode the picker equals what was loaded, so the round trip leaves nothing
    // to save.
    EXPECT_FALSE(picker.canSave());

    picker.setMode(RestrictionMode::allowlist);
    // The allow list is empty, so the first request only raises the question. No command goes out
    // until confirmSave(), and cancelling keeps the switched mode.
    picker.requestSave();
    EXPECT_TRUE(picker.confirmEmpty());
    EXPECT_TRUE(commands->isEmpty());
    picker.cancelSave();
    EXPECT_FALSE(picker.confirmEmpty());
    EXPECT_EQ(picker.current().mode, RestrictionMode::allowlist);
    EXPECT_TRUE(commands->isEmpty());

    QSignalSpy done(&picker, &AppPickerModel::done);
    picker.requestSave();
    picker.confirmSave();
    ASSERT_EQ(commands->size(), 1);
    const IncomingCommand &command = commands->first();
    EXPECT_TRUE(command.commandId.startsWith("local_"));
    // Upper-casing the whole id turns the prefix into LOCAL_, which is then put back. The two
    // sides match only if the rest has no lower-case letter: local_ab would become local_AB.
    EXPECT_EQ(command.commandId, command.commandId.toUpper().replace("LOCAL_", "local_"));
    EXPECT_EQ(command.type, "UPDATE_APP_POLICY");
    EXPECT_EQ(command.createdAtEpoch, 0);
    EXPECT_EQ(command.ttlSeconds, 900);
    // Minecraft, blocked when the picker opened, is in neither list: switching to the allow list
    // does not carry it along.
    EXPECT_EQ(command.payload,
              (QJsonObject{{"managedPackages", QJsonArray()},
                           {"otherModePackages", QJsonArray()},
                           {"restrictionMode", "ALLOWLIST"}}));
    EXPECT_EQ(done.size(), 1);
}

TEST_F(AppPicker, SelectingInOneModeEmptiesTheOtherModesSelection)
{
    AppPickerModel &picker = open(RestrictionMode::blocklist, QStringList{minecraft.id, paint.id});
    picker.setMode(RestrictionMode::allowlist);
    picker.mark({notes.id}, true);
    EXPECT_EQ(picker.current().allowed, QSet<QString>({notes.id}));
    EXPECT_TRUE(picker.current().blocked.isEmpty());
}

TEST_F(AppPicker, SearchMatchesNamesOnlyAndNarrowsSelectAllButNotSuggestions)
{
    AppPickerModel &picker = open(RestrictionMode::blocklist, QStringList{notes.id, paint.id});
    picker.setSearch("example");
    // Both selected apps have "example" in their identifier, so an empty result shows that
    // identifiers are not searched.
    EXPECT_TRUE(picker.filtered().isEmpty());
    picker.setSearch("PAINT");
    EXPECT_EQ(names(picker.filtered()), QStringList({"Paint for kids"}));

    picker.markShown(false);
    // Only Paint is shown, so only Paint is cleared; Notes, hidden by the search, stays selected.
    // Marking again brings the count back to 2, and the suggestion then adds Minecraft for 3.
    EXPECT_EQ(picker.current().blocked, QSet<QString>({notes.id}));
    picker.markShown(true);
    EXPECT_EQ(picker.selectedCount(), 2);

    // Minecraft is hidden by the search and still marked as a game.
    picker.markSuggestion(AppRestrictionPolicy::Suggestion::games);
    EXPECT_TRUE(picker.isSelected(minecraft.id));
    EXPECT_EQ(picker.selectedCount(), 3);
}

TEST_F(AppPicker, ProtectedAppsCanBeSwitchedOffButNeverOnOrSaved)
{
    AppPickerModel &picker = open(RestrictionMode::blocklist, QStringList{mail.id, "com.carmadel.mac"});
    picker.mark({mail.id, notes.id, "com.carmadel.mac"}, true);
    // Mail and the other protected identifier were in the loaded list and stay selected. Once Mail
    // is switched off, marking it again has no effect.
    EXPECT_EQ(picker.current().blocked, QSet<QString>({mail.id, notes.id, "com.carmadel.mac"}));
    picker.mark({mail.id}, false);
    picker.mark({mail.id}, true);
    EXPECT_FALSE(picker.isSelected(mail.id));

    picker.requestSave();
    ASSERT_EQ(commands->size(), 1);
    // A protected identifier still selected is left out of the command, so only Notes is sent.
    EXPECT_EQ(saved(), QStringList({notes.id}));
}

TEST_F(AppPicker, AFailedSaveKeepsTheEditsAndTheSheetOpen)
{
    AppPickerModel &picker = open(RestrictionMode::blocklist, QStringList{notes.id});
    fake->applied = false;
    QSignalSpy done(&picker, &AppPickerModel::done);
    picker.mark({paint.id}, true);
    picker.requestSave();
    // The command did reach the agent; it was the result that failed. The edit therefore still
    // differs from the loaded list and can be sent again.
    EXPECT_EQ(commands->size(), 1);
    EXPECT_FALSE(picker.saving());
    EXPECT_TRUE(picker.canSave());
    EXPECT_TRUE(picker.isSelected(paint.id));
    EXPECT_EQ(picker.note(), std::nullopt);
    EXPECT_TRUE(done.isEmpty());
}

TEST_F(AppPicker, AListChangedByTheServiceMeanwhileIsLoadedInsteadOfOverwritten)
{
    AppPickerModel &picker = open(RestrictionMode::blocklist, QStringList{notes.id});
    picker.mark({paint.id}, true);
    // Changes the service's list after the model has loaded it, while an edit is pending.
    state->managedApps = QStringList{minecraft.id, "org.example.new"};

    picker.requestSave();
    EXPECT_TRUE(commands->isEmpty());
    // The pending mark on Paint is dropped along with the old list, and the new list becomes what
    // later edits are compared with. That is why the second save below goes through.
    EXPECT_EQ(picker.current().blocked, QSet<QString>({minecraft.id, "org.example.new"}));
    EXPECT_EQ(picker.note(), MacText::t("notice.apps_changed"));
    EXPECT_TRUE(names(picker.apps()).contains("org.example.new"));
    EXPECT_FALSE(picker.canSave());

    picker.mark({paint.id}, true);
    picker.requestSave();
    ASSERT_EQ(commands->size(), 1);
    EXPECT_EQ(saved(), QStringList({minecraft.id, "org.example.new", paint.id}));
}
