/*
 * Drives the login and registration view models against fake consoles and checks both what they
 * show and what they send. Each test sets the models' inputs, calls an action, then reads the
 * model's state and the call lists kept by the fakes. Setting console.hold.held keeps a request
 * pending until release(), so the state in between can be checked. Registration also takes a
 * virtual clock, so its resend countdown moves only when a test advances it. The expected
 * sentences are English, hence the fixed language in both fixtures.
 */
#include "consolefakes.h"

#include "ParentViews/loginviewmodel.h"
#include "ParentViews/registerviewmodel.h"

#include "Platform/fake/virtualtime.h"
#include "support/scopedguards.h"
#include "texts/mactext.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using BottomButton = LoginViewModel::BottomButton;

namespace {

// The model is built from console and app, so it has to stay declared after them. Members are
// destroyed in reverse order, so it also goes first.
struct SignIn : ::testing::Test
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    LoginViewModel model{console, app};
};

} // namespace

TEST_F(SignIn, EnablingTrimsTheEmailButTakesThePasswordAsTyped)
{
    struct Case
    {
        QString email, password;
        bool enabled;
    };
    // The order matters: the last case leaves a padded email and a one-space password in the
    // model, and the signIn() after the loop sends exactly those.
    for (const Case &c : {Case{u"mom@x.io"_qs, u""_qs, false}, Case{u"   "_qs, u"pw"_qs, false},
                          Case{u" \n"_qs, u"pw"_qs, false}, Case{u"  mom@x.io "_qs, u" "_qs, true}}) {
        model.setEmail(c.email);
        model.setPassword(c.password);
        EXPECT_EQ(model.signInEnabled(), c.enabled) << c.email.toStdString() << '/' << c.password.toStdString();
    }
    // Both go to the console exactly as typed.
    model.signIn();
    // Asserted, because the next line indexes the first entry and must not run on an empty list.
    ASSERT_EQ(console.logins.size(), 1);
    EXPECT_EQ(console.logins[0], (QStringList{u"  mom@x.io "_qs, u" "_qs}));
}

TEST_F(SignIn, TheFormIsInertWhileTheConsoleWorks)
{
    console.hold.held = true;
    model.setEmail(u"mom@x.io"_qs);
    model.setPassword(u"pw"_qs);
    model.signIn();
    EXPECT_FALSE(model.formEnabled());
    EXPECT_FALSE(model.signInEnabled());
    // Both actions are called directly, past any disabled button, so the model itself has to turn
    // them away while the first sign-in is pending.
    model.signIn();
    model.requestPasswordReset();
    EXPECT_EQ(console.logins.size(), 1);
    EXPECT_TRUE(console.resets.isEmpty());
    console.hold.release();
    EXPECT_TRUE(model.signInEnabled());
    // What was typed stays.
    EXPECT_EQ(model.email(), u"mom@x.io"_qs);
}

TEST_F(SignIn, PasswordResetNeedsAnEmailAndSendsItAsTyped)
{
    // Spaces alone count as no email: the user gets the banner and no request goes out.
    model.setEmail(u"   "_qs);
    model.requestPasswordReset();
    EXPECT_EQ(console.bannerText, u"Enter your email to get a password reset link."_qs);
    EXPECT_TRUE(console.resets.isEmpty());

    // Trimming serves only the emptiness check; the spaces around this address reach the console.
    model.setEmail(u" dad@x.io "_qs);
    model.requestPasswordReset();
    EXPECT_EQ(console.resets, QStringList{u" dad@x.io "_qs});
}

TEST_F(SignIn, TheBottomButtonFollowsTheRoute)
{
    using Kind = AppRoute::DeviceKind;
    struct Case
    {
        AppRoute::Input input;
        BottomButton button;
        QString backKey;
    };
    // A lending computer gets the back button only while it is borrowed. For an enrolled child,
    // welcomeRequested changes where the label leads, not which button is shown.
    const QList<Case> cases{
        {{.legacySolo = true}, BottomButton::back, u"login.back_to_child"_qs},
        {{.enrollment = Kind::child}, BottomButton::back, u"login.back_to_child"_qs},
        {{.enrollment = Kind::child, .welcomeRequested = true}, BottomButton::back, u"login.back_to_welcome"_qs},
        {{.enrollment = Kind::lending, .borrowing = true}, BottomButton::back, u"login.back_to_child"_qs},
        {{.enrollment = Kind::lending}, BottomButton::mode, {}},
        {{}, BottomButton::mode, {}},
    };
    for (const Case &c : cases) {
        // The model was built before the first case, so it has to work out the button from the
        // input in force when it is asked.
        app.input = c.input;
        EXPECT_EQ(model.bottomButton(), c.button);
        // The mode cases carry an empty key, so the label is compared only where there is a way
        // back.
        if (c.button == BottomButton::back) {
            EXPECT_EQ(model.backLabelKey(), c.backKey);
        }
    }
}

TEST_F(SignIn, TheWaysBackOut)
{
    // The list is compared in order: the settings request is dropped before the app reconciles.
    model.back();
    EXPECT_EQ(app.calls, (QStringList{u"settings:off"_qs, u"reconcile"_qs}));

    app.calls.clear();
    model.leaveAsChildComputer();
    EXPECT_EQ(app.calls, QStringList{u"changeMode"_qs});

    // Managed since the screen was drawn: nothing happens.
    app.calls.clear();
    // Only this flag differs from the call above, so the empty list shows that it is read at the
    // moment of the call.
    app.managed = true;
    model.leaveAsChildComputer();
    EXPECT_TRUE(app.calls.isEmpty());
}

namespace {

// Builds a console reply for registration. Leaving out the error means the service reported none.
ParentConsole::Registration answer(bool signedIn, bool verify, std::optional<QString> error = std::nullopt)
{
    ParentConsole::Registration registration;
    registration.signedIn = signedIn;
    registration.requiresVerification = verify;
    registration.error = std::move(error);
    return registration;
}

struct Registering : ::testing::Test
{
    // Fills in a form that passes the checks, with padding around the names and the email so that
    // trimming shows. The password has exactly the minimum of 8 characters.
    void fill()
    {
        model.familyName = u" The Maplewoods "_qs;
        model.displayName = u" Dad "_qs;
        model.email = u" dad@example.com "_qs;
        model.password = u"secret12"_qs;
        model.confirmPassword = u"secret12"_qs;
    }

    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    RegisterViewModel model{console, time};
};

} // namespace

TEST(RegisterChecks, EmailShapes)
{
    for (const char *good : {"a@b.co", "  a@b.co  ", "first.last@mail.example.org"})
        EXPECT_TRUE(RegisterViewModel::emailValid(QString::fromUtf8(good))) << good;
    // In turn: no dot after the @, a space inside, two @ signs, nothing before the @, a dot right
    // after it, no text at all, and nothing after the last dot.
    for (const char *bad : {"a@bco", "a b@c.de", "a@b@c.de", "@b.co", "a@.co", "", "a@b."})
        EXPECT_FALSE(RegisterViewModel::emailValid(QString::fromUtf8(bad))) << bad;
}

TEST_F(Registering, TheFirstFailingCheckWins)
{
    // An e followed by a combining acute accent: two code units, but one perceived character.
    const QString eAcute = QStringLiteral("e\u0301");
    struct Case
    {
        std::function<void(RegisterViewModel &)> change;
        std::optional<QString> failure;
    };
    // The first three cases break two fields each, so the expected text fixes the order: family
    // name, then name, then email, with the password after them. Passwords are not trimmed, so
    // four digits with two spaces on either side count as 8 and pass.
    const QList<Case> cases{
        {[](auto &m) {
             m.familyName = u"  "_qs;
             m.email = u"bad"_qs;
         },
         u"Please enter a family name."_qs},
        {[](auto &m) {
             m.displayName = u" \n"_qs;
             m.password = u"x"_qs;
         },
         u"Please enter your name."_qs},
        {[](auto &m) {
             m.email = u"dad@example"_qs;
             m.password = u"x"_qs;
         },
         u"That email doesn't look right."_qs},
        {[](auto &m) { m.password = m.confirmPassword = u"1234567"_qs; },
         u"Password must be at least 8 characters."_qs},
        {[](auto &m) { m.password = m.confirmPassword = u"  1234  "_qs; }, std::nullopt},
        // Seven perceived characters, eight code units.
        {[&](auto &m) { m.password = m.confirmPassword = u"abcdef"_qs + eAcute; },
         u"Password must be at least 8 characters."_qs},
        {[&](auto &m) { m.password = m.confirmPassword = u"abcdefg"_qs + eAcute; }, std::nullopt},
        {[](auto &m) { m.confirmPassword = u"secret13"_qs; }, u"Passwords don't match."_qs},
        // The same text, composed once and decomposed once.
        {[&](auto &m) {
             // Ten code units here against nine in the confirmation, so a plain unit-by-unit
             // comparison would wrongly report a mismatch.
             m.password = u"passwort"_qs + eAcute;
             m.confirmPassword = u"passwort\u00e9"_qs;
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        // Refilling undoes the previous case's change; otherwise an earlier failure would hide the
        // one under test.
        fill();
        c.change(model);
        EXPECT_EQ(model.firstFailure(), c.failure);
    }
}

TEST_F(Registering, AFailedCheckSendsNothingAndAPassingOneClearsTheMessage)
{
    fill();
    model.confirmPassword = u"other"_qs;
    model.submit();
    EXPECT_EQ(model.error(), u"Passwords don't match."_qs);
    EXPECT_TRUE(console.registrations.isEmpty());

    // Holding the reply shows that the old message is cleared on submitting, not when the answer
    // arrives.
    console.hold.held = true;
    model.confirmPassword = u"secret12"_qs;
    model.submit();
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_FALSE(model.submitEnabled());
    ASSERT_EQ(console.registrations.size(), 1);
    // The names and the email go out trimmed, unlike at sign-in.
    EXPECT_EQ(console.registrations[0],
              (QStringList{u"The Maplewoods"_qs, u"Dad"_qs, u"dad@example.com"_qs, u"secret12"_qs}));
    model.submit();
    EXPECT_EQ(console.registrations.size(), 1);
    console.hold.release();
}

TEST_F(Registering, TheServicesThreeAnswers)
{
    fill();
    QSignalSpy dismissed(&model, &RegisterViewModel::dismissRequested);

    console.registration = answer(false, false, u"Email already in use"_qs);
    model.submit();
    EXPECT_EQ(model.error(), u"Email already in use"_qs);
    EXPECT_FALSE(model.verificationPending());

    // With a default-built answer the old message goes, but the form neither closes nor waits for
    // verification.
    console.registration = {};
    model.submit();
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_FALSE(model.verificationPending());
    EXPECT_EQ(dismissed.size(), 0);

    // Being signed in outranks the verification flag: the form is dismissed and no verification
    // text is pending.
    console.registration = answer(true, true);
    model.submit();
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_FALSE(model.verificationPending());

    console.registration = answer(false, true);
    model.submit();
    EXPECT_TRUE(model.verificationPending());
    EXPECT_EQ(model.verifyText(),
              u"Account created. Check dad@example.com to confirm your email before signing in."_qs);
}

TEST_F(Registering, TheResendCooldownCountsDownAndRestartsOnEveryResend)
{
    fill();
    console.registration = answer(false, true);
    model.submit();
    EXPECT_EQ(model.resendLabel(), u"Resend in 60s"_qs);
    EXPECT_FALSE(model.resendEnabled());

    // 60 - 59 leaves one second, and the button has to stay disabled until the count reaches zero.
    time.advance(59);
    EXPECT_EQ(model.resendLabel(), u"Resend in 1s"_qs);
    EXPECT_FALSE(model.resendEnabled());
    time.advance(1);
    EXPECT_EQ(model.resendLabel(), u"Resend confirmation email"_qs);
    EXPECT_TRUE(model.resendEnabled());
    // The timer stops itself on the following tick.
    time.advance(1);
    EXPECT_EQ(time.nextDue(), std::nullopt);

    // A failure shows as one, a confirmation does not; either restarts the count.
    console.resendReply = u"Could not send"_qs;
    model.resend();
    EXPECT_EQ(console.resends, QStringList{u"dad@example.com"_qs});
    EXPECT_EQ(model.error(), u"Could not send"_qs);
    EXPECT_TRUE(model.errorIsFailure());
    EXPECT_EQ(model.resendCooldown(), 60);
    // The whole count has to run out first, or the next resend would be held back.
    time.advance(60);
    // Both outcomes reach the model as a text, and this one stands for success.
    console.resendReply = MacText::t(u"register.resent"_qs);
    model.resend();
    EXPECT_FALSE(model.errorIsFailure());
    EXPECT_EQ(model.resendCooldown(), 60);
    // Held back while the count runs.
    model.resend();
    EXPECT_EQ(console.resends.size(), 2);

    // A countdown is running again here, so stop() has a timer to cancel.
    model.stop();
    EXPECT_EQ(time.nextDue(), std::nullopt);
}
