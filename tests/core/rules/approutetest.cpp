/*
 * Checks how the situation of a computer decides which screen it shows, whether it is restricted
 * and which change of state is due. An Input gathers the enrollment, the session, the requests and
 * the choices made, and the AppRoute functions derive their answers from it alone. Two smaller
 * rules are covered as well: where the gate leads for each session state, and on which screens the
 * language picker appears.
 */
#include "rules/approute.h"
#include "rules/homefromgate.h"
#include "rules/languagepicker.h"

#include <gtest/gtest.h>

using AppRoute::DeviceKind;
using AppRoute::Input;
using AppRoute::Screen;

namespace {
constexpr DeviceKind child = DeviceKind::child;
constexpr DeviceKind lending = DeviceKind::lending;
}

TEST(AppRoute, RoutesEveryKindOfComputer)
{
    struct Case
    {
        const char *what;
        // Cases name only the fields they set, and the rest keep their defaults. Designated
        // initializers must follow the declaration order of Input, so reordering its fields breaks
        // these tables.
        Input input;
        Screen screen;
    };
    // On a computer that is not enrolled, a session wins over the choices, and pairing wins over
    // the parent login. On a child device a session alone changes nothing: the settings request
    // leads to the login without a session and to the parent's home with one. A lent computer
    // shows the parent's home to a session only until it is borrowed. The solo flag goes before
    // enrollment, which is why the lending case with a session still shows the child screen.
    const Case cases[] = {
        {"fresh install", {}, Screen::welcome},
        {"chose a child's computer", {.chosePairing = true}, Screen::pairing},
        {"chose a parent's computer", {.choseParent = true}, Screen::login},
        {"both choices: the child's wins", {.chosePairing = true, .choseParent = true}, Screen::pairing},
        {"signed in, not enrolled", {.session = true, .chosePairing = true}, Screen::parentHome},
        {"not enrolled ignores the welcome request", {.welcomeRequested = true}, Screen::welcome},
        {"child device", {.enrollment = child, .session = true}, Screen::child},
        {"child device, settings, no session", {.enrollment = child, .settingsRequested = true}, Screen::login},
        {"child device, settings, session",
         {.enrollment = child, .session = true, .settingsRequested = true},
         Screen::parentHome},
        {"child device, welcome asked", {.enrollment = child, .welcomeRequested = true}, Screen::welcome},
        {"lent, not borrowed, no session", {.enrollment = lending}, Screen::child},
        {"lent, not borrowed, session", {.enrollment = lending, .session = true}, Screen::parentHome},
        {"lent and borrowed, session", {.enrollment = lending, .borrowing = true, .session = true}, Screen::child},
        {"lent and borrowed, settings, no session",
         {.enrollment = lending, .borrowing = true, .settingsRequested = true},
         Screen::login},
        {"solo ignores enrollment and choices",
         {.enrollment = lending, .session = true, .legacySolo = true, .chosePairing = true},
         Screen::child},
        {"solo, not enrolled", {.legacySolo = true, .choseParent = true}, Screen::child},
        {"solo, settings, session",
         {.session = true, .settingsRequested = true, .legacySolo = true},
         Screen::parentHome},
        {"solo, welcome asked", {.legacySolo = true, .welcomeRequested = true}, Screen::welcome},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppRoute::route(c.input), c.screen) << c.what;
}

TEST(AppRoute, RestrictionAndSwitches)
{
    struct Case
    {
        const char *what;
        Input input;
        // The flags stand in the order in which the loop below checks them.
        bool restricted, resumeBorrowing, endBorrowing, endSolo;
    };
    // Borrowing resumes on a lent computer only without a session, so a signed-in parent is not
    // locked out. Ending a borrowing or solo use takes both a session and the settings request: a
    // session alone leaves a borrowed computer as it is, and the request alone leaves a solo one.
    // In both ending cases isRestricted is still true, because it goes by the present state and
    // not by the change that is due.
    const Case cases[] = {
        {"not enrolled", {.session = true, .settingsRequested = true}, false, false, false, false},
        {"child device", {.enrollment = child}, true, false, false, false},
        {"lent, not borrowed", {.enrollment = lending}, false, true, false, false},
        {"lent, not borrowed, parent signed in", {.enrollment = lending, .session = true}, false, false, false, false},
        {"lent and borrowed", {.enrollment = lending, .borrowing = true}, true, false, false, false},
        {"lent and borrowed, parent signed in, no settings",
         {.enrollment = lending, .borrowing = true, .session = true},
         true,
         false,
         false,
         false},
        {"lent and borrowed, parent took it back",
         {.enrollment = lending, .borrowing = true, .session = true, .settingsRequested = true},
         true,
         false,
         true,
         false},
        {"solo", {.legacySolo = true}, true, false, false, false},
        {"solo, settings, no session", {.settingsRequested = true, .legacySolo = true}, true, false, false, false},
        {"solo, parent signed in from the settings",
         {.session = true, .settingsRequested = true, .legacySolo = true},
         true,
         false,
         false,
         true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppRoute::isRestricted(c.input), c.restricted) << c.what;
        EXPECT_EQ(AppRoute::shouldResumeBorrowing(c.input), c.resumeBorrowing) << c.what;
        EXPECT_EQ(AppRoute::shouldEndBorrowing(c.input), c.endBorrowing) << c.what;
        EXPECT_EQ(AppRoute::shouldEndLegacySolo(c.input), c.endSolo) << c.what;
    }
}

TEST(HomeFromGate, OnlyAValidSessionOpensTheConsole)
{
    using namespace HomeFromGate;
    EXPECT_EQ(outcome(SessionState::valid), Outcome::parentHome);
    EXPECT_EQ(outcome(SessionState::invalid), Outcome::welcome);
    EXPECT_EQ(outcome(SessionState::none), Outcome::welcome);
    // Being offline says nothing about whether the session is valid, so the user stays at the gate
    // and is not sent to the welcome screen as with an invalid session.
    EXPECT_EQ(outcome(SessionState::offline), Outcome::stayNeedNetwork);
}

TEST(LanguagePicker, ShownBeforeSetUpAndWhileTheChildPairs)
{
    // The flag decides only for the child screen. The parent's home has no picker even with the
    // flag set, and the three screens before set-up have it without the flag.
    EXPECT_FALSE(LanguagePicker::isShown(Screen::child, false));
    EXPECT_TRUE(LanguagePicker::isShown(Screen::child, true));
    EXPECT_FALSE(LanguagePicker::isShown(Screen::parentHome, true));
    for (const Screen screen : {Screen::pairing, Screen::login, Screen::welcome})
        EXPECT_TRUE(LanguagePicker::isShown(screen, false));
}
