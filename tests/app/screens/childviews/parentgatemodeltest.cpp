/*
 * Tests the parent gate's model without widgets: PIN check, PIN reset, commands, and closing when
 * idle. A test scripts the FakeGateBackend, calls the model, and lets the answer in by advancing
 * virtual time; between the two the model is busy, which several tests look at. Results are read
 * from the model's step, error and info lines, and from the backend's calls, where "opened:" marks
 * an accepted PIN.
 */
#include "fakegatebackend.h"

#include "ChildViews/parentgatemodel.h"

#include "Platform/fake/virtualtime.h"
#include "texts/mactext.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ParentGateDecision;
using Step = ParentGateModel::Step;

namespace {

QString t(const char *key)
{
    return MacText::t(QString::fromLatin1(key));
}

// Holds one clock, one backend and the current model. The clock is declared first so that it
// outlives both users of it. Models made in one test share the backend, so a table that compares
// the whole call list clears it for each case.
class GateModel : public ::testing::Test
{
protected:
    // Destroys the model made before; references to it are dead after this call.
    ParentGateModel &make(GateIntent intent = GateIntent::childMenu)
    {
        model = std::make_unique<ParentGateModel>(backend, intent, time);
        return *model;
    }
    // Lets the answers that are due arrive.
    void answer(double seconds = 0) { time.advance(seconds); }
    // The reset step with every field filled.
    ParentGateModel &resetting(const QString &newPin, const QString &confirm)
    {
        ParentGateModel &gate = make();
        gate.forgotPin();
        // The spaces are deliberate: they show whether the e-mail is sent and kept just as typed.
        gate.setEmail(QStringLiteral(" mum@example.com "));
        gate.setPassword(QStringLiteral("pw"));
        gate.setNewPin(newPin);
        gate.setConfirmNewPin(confirm);
        return gate;
    }

    Platform::VirtualTime time;
    std::shared_ptr<FakeGateBackend> backend = std::make_shared<FakeGateBackend>(time);
    std::unique_ptr<ParentGateModel> model;
};

} // namespace

TEST_F(GateModel, ThePinCheckMapsEachOutcome)
{
    struct Case
    {
        const char *name;
        Outcome outcome;
        std::optional<QString> error;
        Step step;
    };
    // Every refusal but one stays on the PIN step; a PIN that was never set leads to the reset
    // step. An error code without a text of its own is added to the general line, as in "
    // (HTTP_502)".
    const Case cases[] = {
        {"verified", Gate::Verified{}, std::nullopt, Step::actions},
        {"wrong", Gate::WrongPin{}, t("gate.wrong_pin"), Step::pin},
        {"locked", Gate::TooManyAttempts{}, t("gate.too_many"), Step::pin},
        {"not set", Gate::NeedsPinSetup{}, t("gate.pin_not_set"), Step::reset},
        {"offline without verifiers", Gate::OfflineNoVerifier{}, t("gate.offline_no_verifier"), Step::pin},
        {"offline", Gate::Error{"OFFLINE"}, t("gate.need_network"), Step::pin},
        {"another code", Gate::Error{"HTTP_502"}, t("gate.done_failed") + " (HTTP_502)", Step::pin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend->calls.clear();
        backend->outcome = c.outcome;
        ParentGateModel &gate = make();
        gate.setPin(QStringLiteral(" 1234 "));

        gate.checkPin();
        // Busy even with a delay of 0, because the answer waits until the clock is advanced, if
        // only by nothing.
        EXPECT_TRUE(gate.busy());
        answer();

        EXPECT_FALSE(gate.busy());
        EXPECT_EQ(gate.error(), c.error);
        EXPECT_EQ(gate.step(), c.step);
        // The PIN goes as typed; only an accepted one opens the gate, trimmed.
        const bool verified = c.step == Step::actions;
        EXPECT_EQ(backend->calls,
                  verified ? QStringList({"verify: 1234 ", "opened:1234"}) : QStringList({"verify: 1234 "}));
        // An accepted PIN moves from the field to verifiedPin(); a refused one stays in the field,
        // spaces included.
        EXPECT_EQ(gate.verifiedPin(), verified ? "1234" : "");
        EXPECT_EQ(gate.pin(), verified ? "" : " 1234 ");
        EXPECT_EQ(gate.title(),
                  t(verified                    ? "gate.title_actions"
                        : c.step == Step::reset ? "gate.reset_title"
                                                : "gate.title_verify"));
    }
}

TEST_F(GateModel, TheGateKeepsThePinThatWasCheckedNotOneTypedMeanwhile)
{
    backend->delay = 2;
    ParentGateModel &gate = make();
    gate.setPin(QStringLiteral("1234"));
    gate.checkPin();
    // A second Return while the check runs does nothing.
    gate.checkPin();
    // Typed while the check of 1234 is under way. If the model read the field again when the
    // answer came, it would open the gate with a PIN that nobody checked.
    gate.setPin(QStringLiteral("9999"));
    answer(2);

    EXPECT_EQ(backend->calls, QStringList({"verify:1234", "opened:1234"}));
    EXPECT_EQ(gate.verifiedPin(), "1234");
    gate.runCommand(ParentGateModel::childMenu().constFirst());
    answer(2);
    // The command carries the verified PIN, not the 9999 typed later.
    EXPECT_EQ(backend->calls.last(), "run:GRANT_EXTRA_TIME:1234");
}

TEST_F(GateModel, EnableRules)
{
    ParentGateModel &gate = make();
    EXPECT_FALSE(gate.canContinue());
    // One space is enough to continue: the PIN isn't trimmed for this rule, unlike the e-mail in
    // the table below.
    gate.setPin(QStringLiteral(" "));
    EXPECT_TRUE(gate.canContinue());

    struct Case
    {
        const char *name;
        QString email;
        QString password;
        QString newPin;
        bool canSave;
    };
    // A missing confirmation doesn't disable saving; resetPin() reports it as a mismatch instead.
    const Case cases[] = {
        {"all filled, no confirmation", "a@b.c", "pw", "1234", true},
        {"an e-mail of spaces", "   ", "pw", "1234", false},
        {"no password", "a@b.c", "", "1234", false},
        {"no new PIN", "a@b.c", "pw", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gate.setEmail(c.email);
        gate.setPassword(c.password);
        gate.setNewPin(c.newPin);
        EXPECT_EQ(gate.canSavePin(), c.canSave);
    }
}

TEST_F(GateModel, AnEmptyPinOnReturnIsCheckedAndBusyDisablesTheSteps)
{
    backend->outcome = Gate::WrongPin{};
    backend->delay = 1;
    ParentGateModel &gate = make();
    // Goes ahead although canContinue() is false for an empty field: the rule governs the button,
    // not this call.
    gate.checkPin();
    EXPECT_FALSE(gate.canSwitchStep());
    EXPECT_FALSE(gate.canContinue());
    // Ignored while the check runs, so its answer still finds the PIN step.
    gate.forgotPin();
    EXPECT_EQ(gate.step(), Step::pin);
    answer(1);
    EXPECT_EQ(backend->calls, QStringList({"verify:"}));
    EXPECT_EQ(gate.error(), t("gate.wrong_pin"));
}

TEST_F(GateModel, AResetIsCheckedHereBeforeTheServerIsAsked)
{
    struct Case
    {
        const char *name;
        QString newPin;
        QString confirm;
        std::optional<QString> error;
    };
    // Three and seven digits fall outside the accepted length, while the four digits of the last
    // two rows pass the format check and fail on the confirmation.
    const Case cases[] = {
        {"three digits", "123", "123", t("gate.pin_format")},
        {"seven digits", "1234567", "1234567", t("gate.pin_format")},
        {"a letter", "12a4", "12a4", t("gate.pin_format")},
        {"two PINs", "1234", "4321", t("gate.pin_mismatch")},
        {"no confirmation", "1234", "", t("gate.pin_mismatch")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend->calls.clear();
        ParentGateModel &gate = resetting(c.newPin, c.confirm);
        gate.resetPin();
        // Refused on the spot: no request was started, so there is no answer to wait for.
        EXPECT_FALSE(gate.busy());
        EXPECT_EQ(gate.error(), c.error);
        EXPECT_TRUE(backend->calls.isEmpty());
    }
}

TEST_F(GateModel, ASuccessfulResetOpensTheGateWithTheNewPin)
{
    // The spaces stand on different sides, so the two match only once both are trimmed; the
    // backend then gets the bare "5678".
    ParentGateModel &gate = resetting(QStringLiteral(" 5678"), QStringLiteral("5678 "));
    gate.resetPin();
    EXPECT_TRUE(gate.busy());
    answer();

    EXPECT_EQ(backend->calls, QStringList({"reset: mum@example.com :pw:5678", "opened:5678"}));
    EXPECT_EQ(gate.step(), Step::actions);
    EXPECT_EQ(gate.verifiedPin(), "5678");
    // The e-mail stays in its field, while the password and both PINs are cleared after success.
    EXPECT_EQ(gate.email(), " mum@example.com ");
    EXPECT_EQ(gate.password(), "");
    EXPECT_EQ(gate.newPin(), "");
    EXPECT_EQ(gate.confirmNewPin(), "");
    EXPECT_EQ(gate.error(), std::nullopt);
    EXPECT_FALSE(gate.busy());
}

TEST_F(GateModel, ARefusedResetShowsWhyAndKeepsEveryField)
{
    struct Case
    {
        const char *name;
        APIError error;
        QString line;
    };
    // The code decides before the status: PIN_LOCKED gives its own line even with status 0, which
    // otherwise means no reply. A code that isn't known, such as the lower-case one, or none at
    // all, falls back to the server's message.
    const Case cases[] = {
        {"invalid credentials", {401, "INVALID_CREDENTIALS", "x"}, t("gate.bad_credentials")},
        {"invalid password", {401, "INVALID_PASSWORD", "x"}, t("gate.bad_credentials")},
        {"other family", {403, "OTHER_FAMILY", "x"}, t("gate.bad_credentials")},
        {"password required", {400, "PASSWORD_REQUIRED", "x"}, t("gate.bad_credentials")},
        {"locked, even without a reply", {0, "PIN_LOCKED", "x"}, t("gate.too_many")},
        {"format", {400, "INVALID_PIN_FORMAT", "x"}, t("gate.pin_format")},
        {"no reply", APIError::offline(), t("gate.need_network")},
        {"no reply, no code", {0, std::nullopt, "x"}, t("gate.need_network")},
        {"codes are compared exactly", {401, "invalid_credentials", "Nope"}, "Nope"},
        {"another refusal", {500, std::nullopt, "Server trouble"}, "Server trouble"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend->resetFailure = c.error;
        ParentGateModel &gate = resetting(QStringLiteral("5678"), QStringLiteral("5678"));
        gate.resetPin();
        answer();
        EXPECT_EQ(gate.error(), c.line);
        EXPECT_EQ(gate.step(), Step::reset);
        EXPECT_EQ(gate.password(), "pw");
        EXPECT_EQ(gate.newPin(), "5678");
        EXPECT_FALSE(gate.busy());
        // The last call is still the "reset:" itself, so a refused reset didn't open the gate.
        EXPECT_FALSE(backend->calls.last().startsWith("opened"));
    }
    // Back clears the line; forward again finds the fields as they were.
    model->back();
    EXPECT_EQ(model->error(), std::nullopt);
    // `model` is still the one of the table's last row, so the PIN expected next was typed before
    // going back.
    model->forgotPin();
    EXPECT_EQ(model->newPin(), "5678");
}

TEST_F(GateModel, TheChildMenuCommandsAndTheirPayloads)
{
    struct Row
    {
        QString label;
        QString type;
        const char *payload;
        bool needsExtraTime;
    };
    const auto plus = [](int n) { return MacText::t("gate.plus", {{"n", QString::number(n)}}); };
    const auto minus = [](int n) { return MacText::t("gate.minus", {{"n", QString::number(n)}}); };
    const Row rows[] = {
        {plus(15), "GRANT_EXTRA_TIME", R"({"grantedMinutes":15,"tempMinutes":15})", false},
        {plus(30), "GRANT_EXTRA_TIME", R"({"grantedMinutes":30,"tempMinutes":30})", false},
        {plus(60), "GRANT_EXTRA_TIME", R"({"grantedMinutes":60,"tempMinutes":60})", false},
        {minus(15), "REDUCE_EXTRA_TIME", R"({"minutes":15})", true},
        {minus(30), "REDUCE_EXTRA_TIME", R"({"minutes":30})", true},
        {minus(60), "REDUCE_EXTRA_TIME", R"({"minutes":60})", true},
        {t("gate.stop_limit"), "UNLOCK_ALL", "{}", false},
        {t("gate.start_limit"), "RESTORE_RESTRICTIONS", "{}", false},
    };
    const QList<GateCommand> menu = ParentGateModel::childMenu();
    // Stops the test on a different size, since the loop uses the menu's index for `rows` too.
    ASSERT_EQ(menu.size(), std::size(rows));
    for (qsizetype i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].label, rows[i].label);
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared as
        // a string. A minute value stored as text would appear in quotes and fail.
        EXPECT_EQ(menu[i].type, rows[i].type);
        // Minutes are numbers, not texts.
        EXPECT_EQ(QJsonDocument(menu[i].payload).toJson(QJsonDocument::Compact), rows[i].payload);
        EXPECT_EQ(menu[i].needsExtraTime, rows[i].needsExtraTime);
    }
}

TEST_F(GateModel, EachCommandReplacesTheResultLines)
{
    ParentGateModel &gate = make();
    gate.setPin(QStringLiteral("1234"));
    gate.checkPin();
    answer();
    const GateCommand grant = ParentGateModel::childMenu().constFirst();
    struct Turn
    {
        GateBackend::CommandResult result;
        std::optional<QString> info;
        std::optional<QString> error;
        std::optional<QString> history;
    };
    // The rows are ordered so that leftovers would show: the second must drop the first's history
    // note, and the third the second's info line. The result's own message isn't shown in any row,
    // and the history note depends on the last flag, not on success.
    const Turn turns[] = {
        {{"APPLIED", "ok", false}, t("gate.done_applied"), std::nullopt, t("gate.history_not_saved")},
        {{"APPLIED", "ok", true}, t("gate.done_applied"), std::nullopt, std::nullopt},
        {{"FAILED", "details stay hidden", true}, std::nullopt, t("gate.done_failed"), std::nullopt},
        {{"UNSUPPORTED", "x", false}, std::nullopt, t("gate.done_failed"), t("gate.history_not_saved")},
    };
    backend->delay = 1;
    for (const Turn &turn : turns) {
        SCOPED_TRACE(turn.result.state.toStdString());
        backend->commandResult = turn.result;
        gate.runCommand(grant);
        // The delay of one second keeps the command open long enough to see this state.
        EXPECT_TRUE(gate.busy());
        answer(1);
        EXPECT_FALSE(gate.busy());
        EXPECT_EQ(gate.info(), turn.info);
        EXPECT_EQ(gate.error(), turn.error);
        EXPECT_EQ(gate.historyNote(), turn.history);
        EXPECT_EQ(gate.step(), Step::actions);
    }
}

TEST_F(GateModel, HomeShowsTheModelsMessageOrLeavesItToTheModel)
{
    ParentGateModel &gate = make();
    gate.runCommand(ParentGateModel::childMenu().constFirst());
    // Still in time after runCommand(), because the fake reads its result when the answer is due.
    // The false flag produces the history note that must survive what follows.
    backend->commandResult = {"APPLIED", "", false};
    answer();
    const std::optional<QString> history = gate.historyNote();

    backend->homeMessage = t("gate.settings_need_network");
    gate.goHome();
    EXPECT_TRUE(gate.busy());
    answer();
    EXPECT_FALSE(gate.busy());
    // Going home with a message clears the info line of the command and sets the error, but leaves
    // the history note alone.
    EXPECT_EQ(gate.info(), std::nullopt);
    EXPECT_EQ(gate.error(), t("gate.settings_need_network"));
    EXPECT_EQ(gate.historyNote(), history);

    backend->homeMessage.reset();
    gate.goHome();
    answer();
    // Without a message the model leaves its lines as they are, so the earlier error is still
    // there.
    EXPECT_EQ(gate.error(), t("gate.settings_need_network"));
    EXPECT_EQ(backend->calls.count("home"), 2);
}

TEST_F(GateModel, QuitUpdateCancelAndCloseGoToTheApplication)
{
    ParentGateModel &quit = make(GateIntent::quit);
    quit.quit();
    // Replaces the first model, so `quit` can't be used from here on. The backend is the same, and
    // the list below covers both models in order.
    ParentGateModel &update = make(GateIntent::update);
    update.checkForUpdate();
    update.cancel();
    EXPECT_EQ(backend->calls, QStringList({"quit", "update", "close"}));
}

TEST_F(GateModel, AnIdleGateClosesItselfAndInputKeepsItOpen)
{
    ParentGateModel &gate = make();
    // With a limit of N seconds, input at N - 10 starts the count again. At 2N - 20 the gate has
    // been without input for N - 10 and is still open; ten more seconds complete N.
    answer(ParentGateModel::idleSeconds - 10);
    gate.setPin(QStringLiteral("1"));
    answer(ParentGateModel::idleSeconds - 10);
    EXPECT_TRUE(backend->calls.isEmpty());
    answer(10);
    EXPECT_EQ(backend->calls, QStringList({"close"}));
}

TEST_F(GateModel, AClosedSheetStillLetsAnAcceptedCheckOpenTheGate)
{
    backend->delay = 1;
    ParentGateModel &gate = make();
    gate.setPin(QStringLiteral("1234"));
    gate.checkPin();
    // Destroys the model while its check waits, which leaves `gate` dead. What runs after the
    // answer has to manage without the model and still tell the backend that the PIN was accepted.
    model.reset();
    answer(1);
    EXPECT_EQ(backend->calls, QStringList({"verify:1234", "opened:1234"}));
}
