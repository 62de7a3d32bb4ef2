/*
 * Exercises the models behind four sheets: the break schedule, adding a device, signed-in sessions
 * and the parent PIN. The fake console supplies data and outcomes and records the calls made,
 * while its hold keeps an answer pending so that busy states, repeated presses and late results
 * can be checked. Models load or start first, are edited through fields or setters and then act. A
 * failure leaves its text on the model, and success is announced by signals such as
 * `closeRequested`.
 */
#include "consolefakes.h"

#include "ParentViews/adddevicemodel.h"
#include "ParentViews/scheduleeditormodel.h"
#include "ParentViews/signedinsessionsmodel.h"
#include "ParentViews/userpinmodel.h"

#include "support/scopedguards.h"
#include "texts/mactext.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using Mode = UserPinModel::Mode;

namespace {

// Only the id and the days differ between the rules of these tests. The period, 21:00 to 06:30,
// runs past midnight.
ScheduleRule rule(const QString &id, QList<int> days)
{
    return {id, u"Night"_qs, u"21:00"_qs, u"06:30"_qs, std::move(days), true};
}

// Each test starts with fresh fakes and English texts, which the literal expectations rely on.
struct Sheets : ::testing::Test
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FamilyDevice device = sampleDevice(u"dev_a"_qs, u"Bo"_qs);
};

} // namespace

TEST_F(Sheets, ScheduleRulesAreAddedEditedAndDeletedByTheirIds)
{
    int uuids = 0;
    // The model takes its source of ids as a function, so the test can foresee them. The counter
    // makes the first UUID begin with ABCDEF01; its first eight digits in lower case give
    // "sch_abcdef01", and the second rule gets "sch_abcdef02".
    ScheduleEditorModel model(console, device, [&uuids] {
        return QUuid::fromString(u"ABCDEF0%1-0000-0000-0000-000000000000"_qs.arg(++uuids));
    });
    EXPECT_EQ(model.title(), u"Break schedule • Bo"_qs);
    model.addRule();
    model.addRule();
    const ScheduleRule added = model.rules().first();
    EXPECT_EQ(added,
              (ScheduleRule{u"sch_abcdef01"_qs, u"Bedtime"_qs, u"21:00"_qs, u"06:30"_qs, {1, 2, 3, 4, 5, 6, 7}, true}));
    EXPECT_EQ(model.rules()[1].id, u"sch_abcdef02"_qs);
    // Real ids: "sch_" and eight lower-case hexadecimal digits.
    ScheduleEditorModel real(console, device);
    real.addRule();
    EXPECT_TRUE(QRegularExpression(u"^sch_[0-9a-f]{8}$"_qs).match(real.rules().first().id).hasMatch());

    // Days: off turns on (sorted in), on turns off (every occurrence).
    console.policy.rules = {rule(u"r1"_qs, {1, 3, 5}), rule(u"r2"_qs, {5, 1, 1}), rule(u"r2"_qs, {2})};
    // Loading replaces the two rules added above, so index 0 is now "r1".
    model.load();
    model.toggleDay(0, 2);
    EXPECT_EQ(model.rules()[0].daysOfWeek, (QList<int>{1, 2, 3, 5}));
    model.toggleDay(0, 1);
    EXPECT_EQ(model.rules()[0].daysOfWeek, (QList<int>{2, 3, 5}));
    EXPECT_TRUE(ScheduleEditorModel::dayOn(model.rules()[1], 1));
    // Switching a day on sorts the list but does not remove duplicates: {5, 1, 1} with 3 becomes
    // {1, 1, 3, 5}. Switching day 1 off then has to remove both entries, or the day would still
    // count as on.
    model.toggleDay(1, 3);
    EXPECT_EQ(model.rules()[1].daysOfWeek, (QList<int>{1, 1, 3, 5}));
    model.toggleDay(1, 1);
    EXPECT_EQ(model.rules()[1].daysOfWeek, (QList<int>{3, 5}));

    // Deleting one of two rules that share an id removes both.
    model.deleteRule(u"r2"_qs);
    ASSERT_EQ(model.rules().size(), 1);
    EXPECT_EQ(model.rules()[0].id, u"r1"_qs);
}

TEST_F(Sheets, ScheduleTimesAreTimesOfDay)
{
    struct Case
    {
        QString stored;
        QTime shown;
    };
    // The hour may have one digit. An empty text, hour 24 and minute 60 are not times of day and
    // all read as midnight.
    for (const Case &c : {Case{u"7:05"_qs, QTime(7, 5)}, Case{u"21:30"_qs, QTime(21, 30)}, Case{u""_qs, QTime(0, 0)},
                          Case{u"24:00"_qs, QTime(0, 0)}, Case{u"10:60"_qs, QTime(0, 0)}})
        EXPECT_EQ(ScheduleEditorModel::time(c.stored), c.shown) << c.stored.toStdString();
    // Writing always pads the hour, so a stored "7:05" would be written back as "07:05".
    EXPECT_EQ(ScheduleEditorModel::text(QTime(7, 5)), u"07:05"_qs);

    console.policy.rules = {rule(u"r1"_qs, {1})};
    ScheduleEditorModel model(console, device);
    model.load();
    // The setters address a rule by its row, while deletion goes by id. They take the values as
    // given: an empty name is kept.
    model.setStart(0, QTime(2, 30));
    model.setEnd(0, QTime(7, 5));
    model.setName(0, u""_qs);
    model.setEnabled(0, false);
    EXPECT_EQ(model.rules()[0], (ScheduleRule{u"r1"_qs, u""_qs, u"02:30"_qs, u"07:05"_qs, {1}, false}));
}

TEST_F(Sheets, ScheduleSaveConflictAndFailure)
{
    ScheduleEditorModel model(console, device);
    EXPECT_TRUE(model.loadingShown());
    EXPECT_FALSE(model.saveEnabled());
    // Editing works before the load, saving does not.
    model.addRule();
    // `save()` checks for itself that a policy was loaded; it does not rely on the disabled
    // button.
    model.save();
    EXPECT_TRUE(console.saves.isEmpty());

    console.failure = APIError::offline();
    model.load();
    EXPECT_EQ(model.message(), APIError::offline().errorDescription());
    EXPECT_FALSE(model.loadingShown());
    // A failed load ends the loading state but still leaves nothing to save against.
    EXPECT_FALSE(model.saveEnabled());

    console.failure.reset();
    // The successful load drops the rule added before it and clears the message of the failed one.
    // Version 7 is followed into the save below.
    console.policy = {7, {rule(u"r1"_qs, {1})}, QJsonObject{{u"version"_qs, 7}}};
    model.load();
    EXPECT_EQ(model.rules(), console.policy.rules);
    EXPECT_EQ(model.message(), std::nullopt);

    // Any failure but a conflict keeps the edits, with the reason.
    model.deleteRule(u"r1"_qs);
    console.hold.held = true;
    console.saveOutcome = ParentConsole::PolicySave::failed;
    model.save();
    EXPECT_TRUE(model.saving());
    EXPECT_EQ(model.saveLabel(), u"Saving..."_qs);
    EXPECT_FALSE(model.saveEnabled());
    // The reason is put in the console's banner before the answer is released, because the model
    // shows the banner's text as its own message once the outcome is in.
    console.bannerText = u"Bad rule"_qs;
    console.hold.release();
    EXPECT_FALSE(model.saving());
    EXPECT_TRUE(model.rules().isEmpty());
    EXPECT_EQ(model.message(), u"Bad rule"_qs);
    ASSERT_EQ(console.saves.size(), 1);
    // A save carries the edited rules together with the policy they were based on, here version 7
    // with the only rule deleted. That base is what lets a change made elsewhere be noticed.
    EXPECT_EQ(console.saves[0].base.version, 7);
    EXPECT_TRUE(console.saves[0].rules.isEmpty());

    // A conflict loads the server's policy over the edits.
    console.saveOutcome = ParentConsole::PolicySave::conflict;
    console.bannerText = u"Changed elsewhere"_qs;
    model.save();
    // The edits had emptied the list, so seeing "r1" again proves the reload. The banner's text
    // survives it, although an ordinary successful load clears the message.
    EXPECT_EQ(model.rules(), console.policy.rules);
    EXPECT_EQ(model.message(), u"Changed elsewhere"_qs);

    int closed = 0;
    // Connected only now, so it shows that the successful save asks to close exactly once; it says
    // nothing about the attempts above.
    QObject::connect(&model, &ScheduleEditorModel::closeRequested, &model, [&] { ++closed; });
    console.saveOutcome = ParentConsole::PolicySave::saved;
    model.save();
    EXPECT_EQ(closed, 1);
}

TEST_F(Sheets, AddDeviceNeedsSixCharactersAndShowsItsFailure)
{
    AddDeviceModel model(console);
    struct Case
    {
        QString code;
        bool enabled;
    };
    // The raw length decides, with spaces counted and nothing trimmed: "CM-12" has five characters
    // and is refused, "  12  " has six and passes, and five spaces fail.
    for (const Case &c : {Case{u""_qs, false}, Case{u"CM-12"_qs, false}, Case{u"  12  "_qs, true},
                          Case{u"CM-123456"_qs, true}, Case{u"     "_qs, false}}) {
        model.code = c.code;
        EXPECT_EQ(model.addEnabled(), c.enabled) << c.code.toStdString();
    }
    int chosen = 0, closed = 0;
    QObject::connect(&model, &AddDeviceModel::thisDeviceChosen, &model, [&] { ++chosen; });
    QObject::connect(&model, &AddDeviceModel::closeRequested, &model, [&] { ++closed; });
    model.chooseThisDevice();
    EXPECT_EQ(chosen, 1);
    // Choosing this computer only sends a signal; the sheet does not move on to its code step.
    EXPECT_FALSE(model.pairing());

    model.choosePairing();
    model.code = u" cm-123456 "_qs;
    model.name = u"Bo"_qs;
    model.back();
    model.choosePairing();
    // Going back and forth between the steps keeps what was typed.
    EXPECT_EQ(model.code, u" cm-123456 "_qs);

    console.hold.held = true;
    console.pairResult = false;
    model.add();
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.addLabel(), u"Adding..."_qs);
    // A second press while the first is pending sends nothing, which is why the list of calls
    // below has a single entry. That entry also shows the code handed over exactly as typed,
    // spaces and lower case included.
    model.add();
    console.bannerText = u"Code expired"_qs;
    console.hold.release();
    EXPECT_EQ(console.calls, QStringList{u"pair: cm-123456 :Bo"_qs});
    EXPECT_EQ(model.error(), u"Code expired"_qs);
    // After a failure the code is still there and can be sent again.
    EXPECT_TRUE(model.addEnabled());
    EXPECT_EQ(closed, 0);

    console.pairResult = true;
    model.add();
    EXPECT_EQ(closed, 1);
    // The successful try also clears the error left by the one before.
    EXPECT_EQ(model.error(), std::nullopt);
}

TEST_F(Sheets, SessionsSignOutWithReauthentication)
{
    SignedInSession current;
    current.id = u"s_me"_qs;
    current.isCurrent = true;
    current.deviceName = u"This Mac"_qs;
    SignedInSession phone;
    phone.id = u"s/phone"_qs;
    phone.deviceName = u"Mom's phone"_qs;
    console.sessions = {current};
    SignedInSessionsModel model(console);
    EXPECT_TRUE(model.spinnerShown());
    model.load();
    // The current session does not count as another one, so there is nothing to sign out yet.
    EXPECT_FALSE(model.hasOthers());
    console.sessions = {current, phone};
    model.load();
    EXPECT_TRUE(model.hasOthers());
    EXPECT_EQ(SignedInSessionsModel::signOutQuestion(phone), u"Sign out Mom's phone?"_qs);

    // The service wants the password: the prompt opens, and Continue repeats
    // the same sign-out with it, an empty one too.
    console.revokeFailures = {APIError{403, u"REAUTH_REQUIRED"_qs, u"x"_qs}};
    // No id means all other sessions. The single queued failure is used up by this call, so the
    // repeat with the password succeeds.
    model.revoke(std::nullopt);
    // Two optionals are nested: the outer one says whether the prompt is open, the inner one which
    // session it is for. `std::in_place` makes an outer value that is present with an empty inner
    // one, so "all others" is not mistaken for "no prompt".
    EXPECT_EQ(model.reauthTarget(), std::optional<std::optional<QString>>(std::in_place, std::nullopt));
    EXPECT_EQ(model.message(), std::nullopt);
    model.continueWithPassword(u""_qs);
    EXPECT_EQ(model.reauthTarget(), std::nullopt);
    // The first try has no password, recorded as "-", and the repeat has an empty one, so the two
    // stay distinct. Only the success is followed by a reload of the list.
    EXPECT_EQ(console.calls.mid(console.calls.size() - 3),
              (QStringList{u"revoke:others:-"_qs, u"revoke:others:"_qs, u"sessions"_qs}));

    struct Case
    {
        APIError error;
        QString message;
    };
    // Known error codes get a text of their own. An error without a code shows the message it came
    // with, and being offline shows its usual description.
    for (const Case &c : {Case{{401, u"INVALID_CREDENTIALS"_qs, u"x"_qs}, u"Incorrect password."_qs},
                          Case{{429, u"REAUTH_LOCKED"_qs, u"x"_qs}, u"Too many attempts. Try again in 5 minutes."_qs},
                          Case{{500, std::nullopt, u"Boom"_qs}, u"Boom"_qs},
                          Case{APIError::offline(), APIError::offline().errorDescription()}}) {
        console.revokeFailures = {c.error};
        const int loads = int(console.calls.count(u"sessions"_qs));
        model.revoke(phone.id);
        EXPECT_EQ(model.message(), c.message);
        EXPECT_EQ(model.reauthTarget(), std::nullopt);
        // These failures neither open the prompt nor reload the list; the count of loads stays as
        // it was.
        EXPECT_EQ(console.calls.count(u"sessions"_qs), loads);
    }
    console.revokeFailures = {APIError{403, u"PASSWORD_NOT_SET"_qs, u"x"_qs}};
    model.revoke(phone.id);
    EXPECT_EQ(model.message(), MacText::t(u"reauth.no_password"_qs));

    // One sign-out at a time; cancel ends the prompt without a call.
    console.hold.held = true;
    model.revoke(phone.id);
    EXPECT_TRUE(model.busy());
    console.hold.release();
    EXPECT_FALSE(model.busy());
    // The last failure's message is gone after a sign-out that succeeds.
    EXPECT_EQ(model.message(), std::nullopt);
    console.revokeFailures = {APIError{403, u"REAUTH_REQUIRED"_qs, u"x"_qs}};
    model.revoke(phone.id);
    // This time the inner value is present: the prompt belongs to one session.
    EXPECT_EQ(model.reauthTarget(), std::optional<std::optional<QString>>(phone.id));
    const qsizetype calls = console.calls.size();
    model.cancelReauth();
    EXPECT_EQ(model.reauthTarget(), std::nullopt);
    EXPECT_EQ(console.calls.size(), calls);

    // A failed load keeps the rows.
    console.failure = APIError::offline();
    model.load();
    EXPECT_EQ(model.sessions().size(), 2);
    EXPECT_EQ(model.message(), APIError::offline().errorDescription());
}

TEST(PinSheet, NewPinsAreFourToSixAsciiDigits)
{
    // A PIN is text, not a number, so leading zeros count and "000000" is valid.
    for (const char16_t *good : {u"1234", u"12345", u"000000"})
        EXPECT_TRUE(UserPinModel::validNewPin(QString::fromUtf16(good)));
    // The four escaped characters are Arabic-Indic digits, which Unicode also classes as decimal
    // digits, and the next text begins with the one-half sign. A check based on Unicode's idea of
    // a digit would let the former through.
    for (const char16_t *bad : {u"123", u"1234567", u"12a4", u"\u0661\u0662\u0663\u0664", u"\u00bd234", u"12 4", u""})
        EXPECT_FALSE(UserPinModel::validNewPin(QString::fromUtf16(bad)));
}

TEST_F(Sheets, PinSheetModes)
{
    struct Case
    {
        bool hasPin, reset, gate;
        Mode mode;
        QString title, main;
        bool current, password, fresh;
    };
    // Without a PIN the mode is create, gate or not. With one, asking for a reset outranks the
    // gate, and the gate outranks a plain change. Only the gate hides the new PIN fields, since it
    // just confirms the existing one.
    const QList<Case> cases{
        {false, false, false, Mode::create, u"Create parent PIN"_qs, u"Save PIN"_qs, false, true, true},
        {false, false, true, Mode::create, u"Create parent PIN"_qs, u"Save PIN"_qs, false, true, true},
        {true, false, false, Mode::change, u"Change parent PIN"_qs, u"Save PIN"_qs, true, false, true},
        {true, true, false, Mode::reset, u"Reset PIN with password"_qs, u"Save PIN"_qs, false, true, true},
        {true, true, true, Mode::reset, u"Reset PIN with password"_qs, u"Save PIN"_qs, false, true, true},
        {true, false, true, Mode::gate, u"Change parent PIN"_qs, u"Confirm PIN"_qs, true, false, false},
    };
    for (const Case &c : cases) {
        console.hasPin = c.hasPin;
        UserPinModel model(console, c.gate);
        EXPECT_TRUE(model.loading());
        // Before `start()` has read the status, the title is the one for an account without a PIN.
        EXPECT_EQ(model.title(), u"Create parent PIN"_qs);
        model.start();
        // The reset is chosen after the start, once the model knows that there is a PIN to reset.
        if (c.reset)
            model.toggleReset();
        EXPECT_EQ(model.mode(), c.mode);
        EXPECT_EQ(model.title(), c.title);
        EXPECT_EQ(model.mainLabel(), c.main);
        EXPECT_EQ(model.showsCurrentPin(), c.current);
        EXPECT_EQ(model.showsPassword(), c.password);
        EXPECT_EQ(model.showsNewPin(), c.fresh);
    }
    console.statusFailure = APIError::offline();
    UserPinModel failed(console, false);
    failed.start();
    EXPECT_FALSE(failed.statusKnown());
    // Without the status the model cannot tell creating from changing, so the main button stays
    // off and the reason is shown.
    EXPECT_FALSE(failed.mainEnabled());
    EXPECT_EQ(failed.error(), APIError::offline().errorDescription());
}

TEST_F(Sheets, PinSheetChecksInOrderAndClearsWhatWasTyped)
{
    struct Case
    {
        bool hasPin;
        QString current, password, fresh, repeat;
        std::optional<QString> error;
        QString call;
    };
    // The checks run in the order of the fields and only the first failure is reported: the first
    // row breaks all three rules, yet names the missing current PIN. New PINs are trimmed, so "
    // 1234 " matches "1234" and is sent without spaces. A current PIN of one space counts as
    // missing, while a password of three spaces is sent as it is.
    const QList<Case> cases{
        {true, u" "_qs, u""_qs, u"1"_qs, u""_qs, u"Please enter your current PIN."_qs, {}},
        {true, u"12"_qs, u""_qs, u"123"_qs, u"123"_qs, u"The PIN must be 4 to 6 digits."_qs, {}},
        {true, u"12"_qs, u""_qs, u"1234567"_qs, u"1234567"_qs, u"The PIN must be 4 to 6 digits."_qs, {}},
        {true, u"12"_qs, u""_qs, u"1234"_qs, u"1235"_qs, u"The PINs don't match."_qs, {}},
        {true, u"12"_qs, u""_qs, u" 1234 "_qs, u"1234"_qs, std::nullopt, u"save:12:1234"_qs},
        {false, u""_qs, u""_qs, u"1234"_qs, u"1234"_qs, u"Please enter your account password."_qs, {}},
        {false, u""_qs, u"   "_qs, u"1234"_qs, u"1234"_qs, std::nullopt, u"reset:   :1234"_qs},
    };
    for (const Case &c : cases) {
        console.hasPin = c.hasPin;
        console.calls.clear();
        UserPinModel model(console, false);
        model.start();
        model.currentPin = c.current;
        model.accountPassword = c.password;
        model.newPin = c.fresh;
        model.confirmPin = c.repeat;
        model.save();
        EXPECT_EQ(model.error(), c.error) << c.fresh.toStdString();
        if (c.error) {
            EXPECT_TRUE(console.calls.isEmpty());
            // A refused form sends nothing and keeps the input for correction; after a success the
            // secrets are cleared from the model.
            EXPECT_EQ(model.newPin, c.fresh);
        } else {
            EXPECT_EQ(console.calls, QStringList{c.call});
            EXPECT_TRUE(model.currentPin.isEmpty() && model.accountPassword.isEmpty() && model.newPin.isEmpty());
        }
    }
}

TEST_F(Sheets, PinSheetGateAndLateResults)
{
    // Gate with a PIN: verifies, closes, calls back once, sets no banner.
    UserPinModel gate(console, true);
    gate.start();
    int closed = 0, verified = 0;
    QObject::connect(&gate, &UserPinModel::closeRequested, &gate, [&] { ++closed; });
    QObject::connect(&gate, &UserPinModel::verified, &gate, [&] { ++verified; });
    gate.currentPin = u"12"_qs;
    gate.save();
    EXPECT_EQ(console.calls.last(), u"verify:12"_qs);
    // One signal asks the sheet to close, the other lets the caller go on. Each must come once, or
    // the guarded step could run twice.
    EXPECT_EQ((std::pair{closed, verified}), (std::pair{1, 1}));
    EXPECT_EQ(console.bannerText, std::nullopt);

    // A wrong PIN keeps the sheet open with the wrong-PIN text.
    UserPinModel wrong(console, true);
    wrong.start();
    // A wrong PIN is a normal answer of "no", not an error. The lockout below arrives as a failure
    // instead and has a text of its own.
    console.pinAccepted = false;
    wrong.currentPin = u"9999"_qs;
    wrong.save();
    EXPECT_EQ(wrong.error(), u"Incorrect PIN."_qs);
    console.pinAccepted = true;
    console.failure = APIError{429, u"PIN_LOCKED"_qs, u"x"_qs};
    wrong.currentPin = u"9999"_qs;
    wrong.save();
    EXPECT_EQ(wrong.error(), u"Too many attempts. Try again in 5 minutes."_qs);
    console.failure.reset();

    // A change that succeeds after the sheet closed still tells the parent;
    // a gate closed meanwhile does not call back.
    UserPinModel change(console, false);
    change.start();
    change.currentPin = u"1111"_qs;
    change.newPin = change.confirmPin = u"2222"_qs;
    console.hold.held = true;
    change.save();
    EXPECT_FALSE(change.mainEnabled());
    int changeClosed = 0;
    // Connecting after `save()` is early enough, because the hold still keeps the result back.
    QObject::connect(&change, &UserPinModel::closeRequested, &change, [&] { ++changeClosed; });
    // Tells the model that its sheet is gone while the save is still running. The result is still
    // announced in the banner, but no second request to close is sent.
    change.closed();
    console.hold.release();
    EXPECT_EQ(console.bannerText, u"Parent PIN saved."_qs);
    EXPECT_EQ(changeClosed, 0);

    UserPinModel lateGate(console, true);
    lateGate.start();
    int lateVerified = 0;
    QObject::connect(&lateGate, &UserPinModel::verified, &lateGate, [&] { ++lateVerified; });
    lateGate.currentPin = u"1111"_qs;
    console.hold.held = true;
    lateGate.save();
    // The PIN is accepted, but only after the parent has left the sheet. Sending `verified` then
    // would start a step that the parent had walked away from.
    lateGate.closed();
    console.hold.release();
    EXPECT_EQ(lateVerified, 0);

    // A gate on an account without a PIN creates one, then calls back.
    console.hasPin = false;
    UserPinModel create(console, true);
    create.start();
    int created = 0;
    QObject::connect(&create, &UserPinModel::verified, &create, [&] { ++created; });
    create.accountPassword = u"pw"_qs;
    create.newPin = create.confirmPin = u"4321"_qs;
    create.save();
    // Creating a PIN goes through the same call as a reset, with the account password as proof. No
    // separate verify call follows it, and the new PIN opens the gate directly.
    EXPECT_EQ(console.calls.last(), u"reset:pw:4321"_qs);
    EXPECT_EQ(created, 1);
}
