/*
 * Checks how ChildStatusModel::of turns a ChildConsole::Status into what the status screen shows:
 * icon, countdown, title, status line, ask section and notes. The tests are tables of inputs and
 * expected results, needing neither widgets nor a clock. Expected texts mostly come from the same
 * MacText lookup as the model's, so the tables check which text is chosen, not its wording.
 */
#include "ChildViews/childstatusmodel.h"

#include "UI/brand.h"
#include "texts/mactext.h"

#include <gtest/gtest.h>

namespace {

using Show = ExtraAskRule::Show;
using Status = RealtimeClient::Status;

QString t(const char *key, const MacText::Args &args = {})
{
    return MacText::t(QString::fromLatin1(key), args);
}

} // namespace

TEST(ChildStatusModel, EachReasonHasItsIconCountdownColourAndCaption)
{
    // The agent's view of each reason: locked or not, seconds to the change.
    struct Case
    {
        // Labels the trace of a failure and nothing more: the model gets the lock and the seconds,
        // not the reason.
        const char *reason;
        bool locked;
        std::optional<qint64> seconds;
        QString icon;
        std::optional<QString> countdown;
        QColor colour;
    };
    // The lock picks icon and colour, the seconds pick the countdown. 125 is 2 × 60 + 5, so
    // "02:05"; 3600 brings in the hours as "1:00:00". Zero still counts as a countdown, "00:00",
    // while -1 shows none, just like no value.
    const Case cases[] = {
        {"temporary", false, 125, "timer", "02:05", Brand::green},
        {"schedule", true, 3600, "bedtime", "1:00:00", Brand::coral},
        {"paused", false, std::nullopt, "timer", std::nullopt, {}},
        {"manual", true, std::nullopt, "bedtime", std::nullopt, {}},
        {"free, next window", false, 0, "timer", "00:00", Brand::green},
        {"free, no window", false, std::nullopt, "timer", std::nullopt, {}},
        {"a change already past", true, -1, "bedtime", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const ChildStatusModel model = ChildStatusModel::of(
            {.isLocked = c.locked, .headline = "Head", .secondsUntilChange = c.seconds, .countdownCaption = "Cap"});
        EXPECT_EQ(model.icon, c.icon);
        EXPECT_EQ(model.headline, "Head");
        EXPECT_EQ(model.countdown, c.countdown);
        // The caption comes with the countdown, never without it.
        EXPECT_EQ(model.caption, c.countdown ? "Cap" : "");
        // Rows without a countdown leave `colour` empty, and the model's colour isn't compared for
        // them.
        if (c.countdown) {
            EXPECT_EQ(model.countdownColor, c.colour);
        }
    }
}

TEST(ChildStatusModel, TitleAndStatusLine)
{
    struct Case
    {
        const char *name;
        ChildConsole::Status input;
        QString title;
        // No value means no dot at all, which differs from false, the dot of a computer that isn't
        // connected.
        std::optional<bool> dot;
        QString status;
    };
    // For the title, lent beats solo and solo beats the name; the solo note takes the status line
    // in both of the first rows. A single space is still a name, so only an empty one gives the
    // general title. Connecting reads as offline, and `enforcing` decides which of the two offline
    // texts is used.
    const Case cases[] = {
        {"lent and solo: lent first",
         {.selfEnrolled = true, .isSolo = true},
         t("lending.child_title"),
         {},
         t("legacy.solo_note")},
        {"solo, connected", {.isSolo = true, .connection = Status::connected}, "Carmadel", {}, t("legacy.solo_note")},
        {"named",
         {.childName = "Bé Na", .connection = Status::connected},
         t("child.device_of", {{"a", "Bé Na"}}),
         true,
         t("child.connected")},
        {"a name of one space, offline",
         {.enforcing = true, .childName = " "},
         t("child.device_of", {{"a", " "}}),
         false,
         t("child.offline")},
        {"no name, connecting",
         {.enforcing = true, .connection = Status::connecting},
         t("common.child_device"),
         false,
         t("child.offline")},
        {"offline and not enforcing: no word of limits", {}, t("common.child_device"), false, t("device.offline")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildStatusModel model = ChildStatusModel::of(c.input);
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.dot, c.dot);
        EXPECT_EQ(model.statusLine, c.status);
    }
}

TEST(ChildStatusModel, TheClosedAppShowsOnlyWhileLocked)
{
    ChildConsole::Status input{.isLocked = true, .lastClosedApp = "Game <b>X</b>"};
    // The markup in the name comes through as plain characters of the text; the model adds no
    // escaping of its own.
    EXPECT_EQ(ChildStatusModel::of(input).closedApp, t("child.just_closed", {{"a", "Game <b>X</b>"}}));
    // `lastClosedApp` stays set, so it is the lock alone that hides the line and brings it back
    // below.
    input.isLocked = false;
    EXPECT_EQ(ChildStatusModel::of(input).closedApp, std::nullopt);
    input.isLocked = true;
    EXPECT_TRUE(ChildStatusModel::of(input).closedApp);
}

TEST(ChildStatusModel, TheAskSectionFollowsTheAgent)
{
    struct Case
    {
        const char *name;
        Show show;
        std::optional<QString> note;
        QString text;
        std::optional<QString> shownNote;
    };
    // What becomes of the note depends on the state: beside the button it is shown separately, for
    // usedToday it replaces the standard text, and for hidden and pending it is dropped.
    const Case cases[] = {
        {"hidden", Show::hidden, "ignored", "", std::nullopt},
        {"button with a failure note", Show::button, "No network", t("child.ask_btn", {{"a", "20"}}), "No network"},
        {"button", Show::button, std::nullopt, t("child.ask_btn", {{"a", "20"}}), std::nullopt},
        {"pending", Show::pending, "Asked", t("child.ask_waiting"), std::nullopt},
        {"used today with the server's reason", Show::usedToday, "Not today", "Not today", std::nullopt},
        {"used today", Show::usedToday, std::nullopt, t("child.asked_today"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildStatusModel model
            = ChildStatusModel::of({.askShow = c.show, .extraRequestMinutes = 20, .extraTimeNote = c.note});
        EXPECT_EQ(model.ask, c.show);
        EXPECT_EQ(model.askText, c.text);
        EXPECT_EQ(model.askNote, c.shownNote);
    }
}

// A paired computer without its secret says why, and how it gets connected again.
TEST(ChildStatusModel, TheKeychainNoteSaysWhatTheChildOrAParentCanDo)
{
    using Note = ChildConsole::KeychainNote;
    const struct
    {
        Note note;
        QString code;
        std::optional<QString> error;
        std::optional<QString> shown;
    } cases[] = {
        {Note::none, QStringLiteral("123456"), std::nullopt, std::nullopt},
        {Note::locked, {}, std::nullopt, t("child.keychain_locked")},
        {Note::pairAgain, QStringLiteral("123456"), std::nullopt, t("child.pair_again", {{"a", "123456"}})},
        {Note::pairAgain, {}, std::nullopt, t("child.pair_again", {{"a", "…"}})},
        // A refused confirmation, or a failed request for the code, says so.
        {Note::pairAgain, QStringLiteral("654321"), t("child.pair_refused"),
         t("child.pair_again", {{"a", "654321"}}) + u'\n' + t("child.pair_refused")},
        {Note::locked, {}, t("child.pair_refused"), t("child.keychain_locked")},
    };
    // The code matters for pairAgain alone, where an empty one appears as "…". An error is added
    // on a second line there, while the locked note ignores it.
    for (const auto &check : cases) {
        ChildConsole::Status input;
        input.enforcing = true;
        input.keychainNote = check.note;
        input.pairingCode = check.code;
        input.pairingError = check.error;
        EXPECT_EQ(ChildStatusModel::of(input).keychainNote, check.shown) << int(check.note);
    }
    // The table compares one lookup with another and would also pass if both gave back the bare
    // key; this makes sure that a real text exists.
    EXPECT_NE(t("child.keychain_locked"), QStringLiteral("child.keychain_locked"));
}
