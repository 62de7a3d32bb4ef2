/*
 * Runs AppModel, and AppDelegate's quit rule, on a harness of fakes for the settings, the child
 * side, the parent side, the login agent and the clock. A test puts the stored state into the
 * harness, has it build the model with make() or makeStarted(), triggers one action and then
 * checks the screen, the settings and the calls the fakes recorded. State that start-up reads has
 * to be in place before the model is built. Tests that look at the screen use makeStarted().
 * Coroutines are run to their end with QCoro::waitFor, so the checks after them see the final
 * state.
 */
#include "modelharness.h"

#include "Shell/appdelegate.h"
#include "app/shell/headlessshellview.h"

#include "base/settingskeys.h"
#include "server/apierror.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using AppRoute::Screen;

namespace {

TEST(AppModel, ReadsTheStoredModeExactly)
{
    // The match is case-sensitive, and an unknown value reads as no choice at all instead of
    // falling back to some mode.
    const std::pair<std::optional<QString>, std::optional<AppMode>> cases[] = {
        {QStringLiteral("parent"), AppMode::parent}, {QStringLiteral("child"), AppMode::child},
        {QStringLiteral("solo"), AppMode::solo},     {QStringLiteral("Parent"), std::nullopt},
        {QStringLiteral("kid"), std::nullopt},       {std::nullopt, std::nullopt},
    };
    for (const auto &[stored, expected] : cases) {
        ModelHarness h;
        if (stored)
            h.settings.setString(SettingsKeys::appMode, *stored);
        EXPECT_EQ(h.make().choice(), expected) << qPrintable(stored.value_or(QStringLiteral("(none)")));
    }
}

TEST(AppModel, StartUpLoadsTheIdentityDropsTheLegacyPinAndKeepsLendingOnlyForASelfEnrolledIdentity)
{
    struct Case
    {
        bool credentials;
        bool selfEnrolled;
        bool lendingKept;
    };
    // Lending is switched on in each case, so the flag that remains shows the model's decision: it
    // survives only with credentials that are also self-enrolled.
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        ModelHarness h;
        if (c.credentials)
            h.enrol(c.selfEnrolled);
        h.settings.setBoolean(SettingsKeys::lendingActive, true);
        h.settings.setString(SettingsKeys::legacyMacParentPin, QStringLiteral("1234"));
        // The returned model is not needed, since building it already does the work checked below.
        h.make();
        EXPECT_EQ(h.settings.boolean(SettingsKeys::lendingActive), c.lendingKept);
        EXPECT_FALSE(h.settings.contains(SettingsKeys::legacyMacParentPin));
        // Whole lists are compared, so an additional call on either side at start-up would fail
        // the test.
        EXPECT_EQ(h.child.calls, QStringList{QStringLiteral("loadIdentityForParent")});
        EXPECT_EQ(h.parent.calls, QStringList{QStringLiteral("restoreSessionOnLaunch")});
    }
}

TEST(AppModel, TheLegacyLocalPinIsDropped)
{
    ModelHarness h;
    for (const QLatin1StringView key : {SettingsKeys::legacyMacParentPin, SettingsKeys::legacyMacParentPinHash,
                                        SettingsKeys::legacyFamilyPinVerifiers})
        h.settings.setString(key, QStringLiteral("x"));

    h.make();

    for (const QLatin1StringView key : {SettingsKeys::legacyMacParentPin, SettingsKeys::legacyMacParentPinHash,
                                        SettingsKeys::legacyFamilyPinVerifiers})
        EXPECT_FALSE(h.settings.contains(key)) << qPrintable(QString(key));
}

TEST(AppModel, IsManagedDevice)
{
    struct Case
    {
        const char *name;
        std::optional<AppMode> choice;
        std::optional<bool> selfEnrolled; // nothing: no identity
        bool borrowing;
        bool active;
        bool managed;
    };
    // A paired child counts as managed only while active, and a lent computer only while borrowed.
    // Solo is managed without an identity and before the child side is active, whereas child mode
    // without an identity is not, even when active.
    const Case cases[] = {
        {"solo before the child side started", AppMode::solo, std::nullopt, false, false, true},
        {"no identity", AppMode::child, std::nullopt, false, true, false},
        {"paired and active", std::nullopt, false, false, true, true},
        {"paired while pairing", std::nullopt, false, false, false, false},
        {"lent and borrowed", std::nullopt, true, true, true, true},
        {"lent, not borrowed, active", std::nullopt, true, false, true, false},
    };
    for (const Case &c : cases) {
        ModelHarness h;
        if (c.choice)
            h.settings.setString(SettingsKeys::appMode, AppModes::rawValue(*c.choice));
        if (c.selfEnrolled)
            h.enrol(*c.selfEnrolled);
        // Written before make(), because start-up decides whether this flag is kept.
        h.settings.setBoolean(SettingsKeys::lendingActive, c.borrowing);
        h.child.active = c.active;
        EXPECT_EQ(h.make().isManagedDevice(), c.managed) << c.name;
    }
}

TEST(AppModel, EnrollmentNeedsBothSecretAndFamily)
{
    ModelHarness h;
    h.child.secret = QStringLiteral("s");
    EXPECT_EQ(h.make().enrollmentKind(), std::nullopt);
    // The family is added after the model was built and the same model is asked again, so the kind
    // has to follow the child side's current state.
    h.child.family = QStringLiteral("fam_1");
    EXPECT_EQ(h.model->enrollmentKind(), AppRoute::DeviceKind::child);
}

TEST(AppModel, ANewerToastIsNotCutShortByTheOlderTimer)
{
    ModelHarness h;
    AppModel &model = h.make();
    model.toast(QStringLiteral("first"));
    // The second toast appears at 2 s. It must still stand at 3.5 s, when the first would have
    // been up for 3.5 s, and be gone at 5 s, three seconds after it appeared.
    h.time.advance(2);
    model.toast(QStringLiteral("second"));
    h.time.advance(1.5);
    EXPECT_EQ(model.toastText(), QStringLiteral("second"));
    h.time.advance(1.5);
    EXPECT_EQ(model.toastText(), std::nullopt);
}

TEST(AppModel, SetLanguageStoresTheChoiceAndDropsTextsOfTheOldLanguage)
{
    ModelHarness h;
    AppModel &model = h.make();
    // Puts up a text in the old language, so that there is something to drop.
    model.toast(QStringLiteral("hello"));
    model.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(model.language(), QStringLiteral("en"));
    EXPECT_EQ(h.settings.string(SettingsKeys::language), QStringLiteral("en"));
    EXPECT_EQ(model.toastText(), std::nullopt);
    EXPECT_EQ(h.parent.banner, std::nullopt);
    EXPECT_TRUE(h.child.calls.contains(QStringLiteral("dropLocalizedNotes")));

    // Following the system is stored as the absence of the key, not as the word "system".
    model.setLanguage(QStringLiteral("system"));
    EXPECT_EQ(model.language(), QStringLiteral("system"));
    EXPECT_FALSE(h.settings.contains(SettingsKeys::language));
}

TEST(AppModel, ManagedIdentityRemovedTurnsTheComputerBackIntoAParentConsole)
{
    ModelHarness h;
    h.enrol(true);
    h.settings.setBoolean(SettingsKeys::lendingActive, true);
    AppModel &model = h.makeStarted();
    // The secret goes before the signal, so the model already finds no enrolment when it reacts.
    h.child.secret.clear();
    Q_EMIT h.child.managedIdentityRemoved();
    EXPECT_FALSE(h.settings.boolean(SettingsKeys::lendingActive));
    // The mode is rewritten, not just cleared, so the computer lands on the parent's login and not
    // on the welcome choice.
    EXPECT_EQ(h.settings.string(SettingsKeys::appMode), QStringLiteral("parent"));
    EXPECT_EQ(model.screen(), Screen::login);
    EXPECT_TRUE(model.toastText().has_value());
}

TEST(AppModel, ChooseSoloIsIgnoredAndChooseParentOnAChildComputerAsksForSignIn)
{
    ModelHarness h;
    h.enrol();
    // With the pairing stored, the enrolled computer starts on the child screen, from which both
    // choices are made.
    h.settings.setBoolean(SettingsKeys::isPaired, true);
    AppModel &model = h.makeStarted();
    model.choose(AppMode::solo);
    EXPECT_EQ(model.screen(), Screen::child);
    model.choose(AppMode::parent);
    EXPECT_EQ(model.screen(), Screen::login);
    // Asking for the parent side only brings up the sign-in; the computer's own mode stays child
    // until something else changes it.
    EXPECT_EQ(model.choice(), AppMode::child);
}

TEST(AppModel, ChoosingChildStampsTheInteractiveSwitch)
{
    ModelHarness h;
    AppModel &model = h.makeStarted();
    model.choose(AppMode::child);
    // The exact comparison holds because the virtual clock does not move between the choice and
    // this line.
    EXPECT_EQ(h.settings.number(SettingsKeys::interactiveModeSwitchAt), h.time.now().epochSeconds());
    EXPECT_EQ(h.settings.string(SettingsKeys::appMode), QStringLiteral("child"));
    EXPECT_EQ(model.screen(), Screen::pairing);
}

TEST(AppModel, ChangeModeAuthorized)
{
    {
        // A managed computer changes mode only through the parent's sign-in.
        ModelHarness h;
        h.enrol();
        h.child.active = true;
        AppModel &model = h.makeStarted();
        // Opened first, so that the check below can tell that the refusal closes it.
        model.setGate(GateIntent::childMenu);
        model.changeModeAuthorized();
        EXPECT_EQ(model.gate(), std::nullopt);
        EXPECT_TRUE(model.toastText().has_value());
        EXPECT_EQ(model.choice(), AppMode::child);
    }
    {
        // A pairing computer forgets its pairing and shows the choice again.
        ModelHarness h;
        h.settings.setString(SettingsKeys::appMode, QStringLiteral("child"));
        // The session and the login item are set beforehand so that their removal can be seen; the
        // mode change has to undo both along with the pairing.
        h.parent.session = true;
        h.agent.loginItem = true;
        AppModel &model = h.makeStarted();
        model.changeModeAuthorized();
        EXPECT_TRUE(h.child.calls.contains(QStringLiteral("forgetForModeChange")));
        EXPECT_TRUE(h.parent.calls.contains(QStringLiteral("logout")));
        EXPECT_FALSE(h.agent.loginItem);
        EXPECT_FALSE(h.settings.contains(SettingsKeys::appMode));
        EXPECT_EQ(model.screen(), Screen::welcome);
    }
}

TEST(AppModel, LogoutOfAParentOnlyComputerReturnsToTheChoice)
{
    ModelHarness h;
    h.settings.setString(SettingsKeys::appMode, QStringLiteral("parent"));
    h.parent.session = true;
    AppModel &model = h.makeStarted();
    model.logout();
    // The stored mode goes with the session, otherwise the next route would lead to the login and
    // not to the choice.
    EXPECT_FALSE(h.settings.contains(SettingsKeys::appMode));
    EXPECT_EQ(model.screen(), Screen::welcome);
}

TEST(AppModel, AddThisDevice)
{
    {
        // Already in the signed-in parent's family: lent without a server call.
        ModelHarness h;
        // The same family id as the stored parent family in the next line is what makes the server
        // call unnecessary.
        h.enrol(true, QStringLiteral("fam_p"));
        h.settings.setString(SettingsKeys::parentFamilyId, QStringLiteral("fam_p"));
        h.parent.session = true;
        AppModel &model = h.makeStarted();
        QCoro::waitFor(model.addThisDevice());
        EXPECT_FALSE(h.parent.calls.contains(QStringLiteral("selfEnroll")));
        EXPECT_TRUE(h.settings.boolean(SettingsKeys::lendingActive));
        EXPECT_EQ(h.newLogLines(QStringLiteral("LENDING_ON")).size(), 1);
    }
    {
        // Enrolled through the console, then lent.
        ModelHarness h;
        h.settings.setString(SettingsKeys::appMode, QStringLiteral("parent"));
        h.parent.session = true;
        AppModel &model = h.makeStarted();
        // No identity exists yet, so the enrolment the console returns has to be adopted by the
        // child side before lending can show the child screen.
        QCoro::waitFor(model.addThisDevice());
        EXPECT_TRUE(h.child.calls.contains(QStringLiteral("adoptSelfEnrollment")));
        EXPECT_EQ(model.screen(), Screen::child);
    }
    {
        // A refused enrolment changes nothing.
        ModelHarness h;
        h.settings.setString(SettingsKeys::appMode, QStringLiteral("parent"));
        h.parent.session = true;
        h.parent.serverError = APIError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("no")};
        AppModel &model = h.makeStarted();
        // Turns the exception into a value that can be compared: the status if the call threw an
        // APIError, nothing if it went through. The lambda and the waitFor call share one full
        // expression, so its captures stay valid until the coroutine has finished.
        const auto failure = QCoro::waitFor([&]() -> QCoro::Task<std::optional<int>> {
            try {
                co_await model.addThisDevice();
            } catch (const APIError &error) {
                co_return error.status;
            }
            co_return std::nullopt;
        }());
        EXPECT_EQ(failure, 403);
        EXPECT_FALSE(h.settings.boolean(SettingsKeys::lendingActive));
        // Still on the parent's home screen, so the failure did not cost the session either.
        EXPECT_EQ(model.screen(), Screen::parentHome);
    }
}

TEST(AppModel, EnterLendingWithoutIdentityOnlyToasts)
{
    ModelHarness h;
    AppModel &model = h.makeStarted();
    // Without an enrolment there is nothing to lend, so the flag stays off and the user only gets
    // a message.
    model.enterLending();
    EXPECT_FALSE(h.settings.boolean(SettingsKeys::lendingActive));
    EXPECT_TRUE(model.toastText().has_value());
}

TEST(AppModel, GoHomeFromGateFollowsTheSessionCheck)
{
    struct Case
    {
        ParentSide::SessionCheck check;
        Screen screen;
        bool errorText;
        bool gateOpen;
    };
    // A rejected session sends the user to the welcome screen, while an unreachable server changes
    // no screen: the gate stays open and an error text comes back for it to show.
    for (const Case c : {Case{ParentSide::SessionCheck::valid, Screen::parentHome, false, false},
                         Case{ParentSide::SessionCheck::rejected, Screen::welcome, false, false},
                         Case{ParentSide::SessionCheck::unreachable, Screen::child, true, true}}) {
        ModelHarness h;
        h.enrol(false, QStringLiteral("fam_7"));
        h.settings.setBoolean(SettingsKeys::isPaired, true);
        h.parent.session = true;
        h.parent.sessionCheck = c.check;
        AppModel &model = h.makeStarted();
        model.setGate(GateIntent::childMenu);
        const std::optional<QString> error = QCoro::waitFor(model.goHomeFromGate());
        // The check names the family this computer is enrolled in, here fam_7 from enrol().
        EXPECT_TRUE(h.parent.calls.contains(QStringLiteral("checkSession:fam_7")));
        EXPECT_EQ(model.screen(), c.screen);
        EXPECT_EQ(error.has_value(), c.errorText);
        EXPECT_EQ(model.gate().has_value(), c.gateOpen);
    }
}

TEST(AppModel, LeaveFamilyAuthorized)
{
    // Both kinds unpair the same way but end differently: a lent computer goes back to being a
    // parent console, while a child computer loses its stored mode and has to choose again.
    for (const bool lent : {false, true}) {
        ModelHarness h;
        h.enrol(lent);
        h.parent.session = true;
        AppModel &model = h.makeStarted();
        QCoro::waitFor(model.leaveFamilyAuthorized(QStringLiteral("1234")));
        EXPECT_TRUE(h.child.calls.contains(QStringLiteral("selfUnpair:1234:tok")));
        EXPECT_EQ(model.choice(), lent ? std::optional(AppMode::parent) : std::nullopt);
        EXPECT_EQ(h.settings.contains(SettingsKeys::appMode), lent);
    }
}

TEST(AppModel, ManagedFamilyName)
{
    struct Case
    {
        std::optional<QString> parentFamily;
        std::optional<QString> name;
        std::optional<QString> expected;
    };
    // The name is given only if the stored parent family is the one this computer belongs to and
    // the name is not empty. A name stored for fam_2 must not appear on a computer enrolled in
    // fam_1.
    const Case cases[] = {
        {QStringLiteral("fam_1"), QStringLiteral("Nguyen"), QStringLiteral("Nguyen")},
        {QStringLiteral("fam_2"), QStringLiteral("Nguyen"), std::nullopt},
        {QStringLiteral("fam_1"), QString(), std::nullopt},
        {std::nullopt, QStringLiteral("Nguyen"), std::nullopt},
    };
    for (const Case &c : cases) {
        ModelHarness h;
        h.enrol();
        if (c.parentFamily)
            h.settings.setString(SettingsKeys::parentFamilyId, *c.parentFamily);
        if (c.name)
            h.settings.setString(SettingsKeys::parentFamilyName, *c.name);
        EXPECT_EQ(h.make().managedFamilyName(), c.expected);
    }
}

TEST(AppModel, LeavingTheAppOnARestrictedComputerDropsTheParentRequests)
{
    ModelHarness h;
    h.enrol();
    h.settings.setBoolean(SettingsKeys::isPaired, true);
    AppModel &model = h.makeStarted();
    // Sets up two separate parent requests, the sign-in screen and the quit gate, since leaving
    // has to drop both.
    model.choose(AppMode::parent);
    model.setGate(GateIntent::quit);
    // Makes sure the login is really showing; if it were not, the return to the child screen would
    // prove nothing.
    ASSERT_EQ(model.screen(), Screen::login);
    model.leftApp();
    EXPECT_EQ(model.screen(), Screen::child);
    EXPECT_EQ(model.gate(), std::nullopt);
}

TEST(AppModel, FollowsTheApplicationLeavingAndComingBack)
{
    ModelHarness h;
    h.enrol();
    h.settings.setBoolean(SettingsKeys::isPaired, true);
    AppModel &model = h.makeStarted();
    model.choose(AppMode::parent);
    ASSERT_EQ(model.screen(), Screen::login);

    // Emitted by hand, as no real window gains or loses focus here. The model has to be listening
    // to the application object itself.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(model.screen(), Screen::child);

    // Coming back routes again: a session that began meanwhile shows.
    h.parent.session = true;
    model.setSettingsRequested(true);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(model.screen(), Screen::parentHome);
}

TEST(RequestQuit, AppliesTheQuitRule)
{
    struct Case
    {
        const char *name;
        bool authorized;
        bool shuttingDown;
        bool managed;
        bool passes;
    };
    // One reason is enough to let a quit through: a parent's permission, a system shutdown, or a
    // computer that is not managed. Only the first case has none of them.
    const Case cases[] = {
        {"managed child computer", false, false, true, false},
        {"allowed by a parent", true, false, true, true},
        {"system powering off", false, true, true, true},
        {"not managed", false, false, false, true},
    };
    for (const Case &c : cases) {
        ModelHarness h;
        // Solo makes the computer managed without enrolling it, and parent mode leaves it
        // unmanaged.
        h.settings.setString(SettingsKeys::appMode, QString::fromLatin1(c.managed ? "solo" : "parent"));
        AppModel &model = h.makeStarted();
        HeadlessShellView view;
        AppDelegate delegate(model, view);
        // The permission is kept in the model and the shutdown in the delegate, so requestQuit()
        // has to consult both.
        if (c.authorized)
            model.authorizeQuit();
        if (c.shuttingDown)
            delegate.noteSystemShuttingDown();

        EXPECT_EQ(delegate.requestQuit(), c.passes) << c.name;
        // The outcomes exclude each other: a quit that passes stops the child side and logs one
        // APP_EXIT, while a blocked one leaves the child side running, opens the quit gate, shows
        // the window and logs one APP_QUIT_BLOCKED.
        EXPECT_EQ(h.child.calls.contains(QStringLiteral("stop")), c.passes) << c.name;
        EXPECT_EQ(model.gate(), c.passes ? std::nullopt : std::optional(GateIntent::quit)) << c.name;
        EXPECT_EQ(view.windowShown(), !c.passes) << c.name;
        EXPECT_EQ(h.newLogLines(QStringLiteral("APP_QUIT_BLOCKED")).size(), c.passes ? 0 : 1) << c.name;
        EXPECT_EQ(h.newLogLines(QStringLiteral("APP_EXIT")).size(), c.passes ? 1 : 0) << c.name;
    }
}

} // namespace
