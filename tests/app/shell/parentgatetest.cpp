/*
 * Checks what the parent gate does with a PIN, a PIN reset and a command run on the spot, through
 * an AppModel built by ModelHarness. The model tests set the fakes' answers, make the model, let
 * its coroutine finish and then compare the outcome with the calls the fakes recorded. With a
 * child identity the PIN goes to the child side; without one it goes to the parent side. The shape
 * of a report is tested directly on ParentGate::localReport(), with no model.
 */
#include "modelharness.h"

#include "server/apierror.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ParentGateDecision;

namespace {

TEST(ParentGate, VerifiesWithTheParentAccountWithoutAChildIdentity)
{
    struct Case
    {
        const char *name;
        QString pin;
        bool session;
        std::optional<APIError> error;
        bool accepted;
        Outcome outcome;
        std::optional<QString> sent; // the PIN the parent console was asked about
    };
    // Spaces and line ends are trimmed before the check, so " 1234\n" is sent as 1234, while 12a4
    // and 123 count as a wrong PIN with no request made. A missing session also ends before any
    // request. The known PIN codes map to outcomes of their own, offline and 503 mean that nobody
    // could verify, and an error with no code is named after its status, so 418 gives HTTP_418.
    const Case cases[] = {
        {"trimmed and verified", QStringLiteral(" 1234\n"), true, std::nullopt, true, Gate::Verified{},
         QStringLiteral("1234")},
        {"a letter among the digits", QStringLiteral("12a4"), true, std::nullopt, true, Gate::WrongPin{}, std::nullopt},
        {"three digits", QStringLiteral("123"), true, std::nullopt, true, Gate::WrongPin{}, std::nullopt},
        {"no session", QStringLiteral("1234"), false, std::nullopt, true, Gate::NeedsPinSetup{}, std::nullopt},
        {"the service says no", QStringLiteral("1234"), true, std::nullopt, false, Gate::WrongPin{},
         QStringLiteral("1234")},
        {"incorrect", QStringLiteral("1234"), true, APIError{401, QStringLiteral("PIN_INCORRECT"), {}}, true,
         Gate::WrongPin{}, QStringLiteral("1234")},
        {"locked", QStringLiteral("1234"), true, APIError{429, QStringLiteral("PIN_LOCKED"), {}}, true,
         Gate::TooManyAttempts{}, QStringLiteral("1234")},
        {"not set", QStringLiteral("1234"), true, APIError{404, QStringLiteral("PIN_NOT_SET"), {}}, true,
         Gate::NeedsPinSetup{}, QStringLiteral("1234")},
        {"server down", QStringLiteral("1234"), true, APIError::offline(), true, Gate::OfflineNoVerifier{},
         QStringLiteral("1234")},
        {"server error", QStringLiteral("1234"), true, APIError{503, std::nullopt, {}}, true, Gate::OfflineNoVerifier{},
         QStringLiteral("1234")},
        {"other code", QStringLiteral("1234"), true, APIError{400, QStringLiteral("BAD"), {}}, true,
         Gate::Error{QStringLiteral("BAD")}, QStringLiteral("1234")},
        {"no code", QStringLiteral("1234"), true, APIError{418, std::nullopt, {}}, true,
         Gate::Error{QStringLiteral("HTTP_418")}, QStringLiteral("1234")},
    };
    for (const Case &c : cases) {
        // A fresh harness for each row keeps the calls recorded in one case out of the next.
        ModelHarness h;
        h.parent.session = c.session;
        h.parent.serverError = c.error;
        h.parent.pinAccepted = c.accepted;
        AppModel &model = h.make();
        EXPECT_EQ(QCoro::waitFor(model.verifyGatePin(c.pin)), c.outcome) << c.name;
        // The session restore is expected in every row, even where no PIN is sent. A row without a
        // sent value fails if verifyUserPin is called at all.
        const QStringList expectedCalls = c.sent
            ? QStringList{QStringLiteral("restoreSessionOnLaunch"), QStringLiteral("verifyUserPin:") + *c.sent}
            : QStringList{QStringLiteral("restoreSessionOnLaunch")};
        EXPECT_EQ(h.parent.calls, expectedCalls) << c.name;
    }
}

TEST(ParentGate, AChildIdentityChecksThroughTheChildAgent)
{
    ModelHarness h;
    h.enrol();
    AppModel &model = h.make();
    // The PIN reaches the child side as typed, spaces included. Two digits would be refused on the
    // parent path, but here the child side gives the verdict, and the fake answers Verified to any
    // PIN.
    EXPECT_EQ(QCoro::waitFor(model.verifyGatePin(QStringLiteral(" 12 "))), Outcome(Gate::Verified{}));
    EXPECT_TRUE(h.child.calls.contains(QStringLiteral("verifyParentPin: 12 ")));

    // The fake ignores the account and the new PIN, so what is checked is that the reset arrived
    // at the child side.
    QCoro::waitFor(model.resetGatePin(QStringLiteral("a@b.c"), QStringLiteral("pw"), QStringLiteral("5678")));
    EXPECT_TRUE(h.child.calls.contains(QStringLiteral("resetParentPin")));
}

TEST(ParentGate, ResetWithoutIdentityStopsAtTheFirstFailure)
{
    ModelHarness h;
    // verifyFamilyAccount() throws this error, so the reset fails on that request.
    h.parent.serverError = APIError{401, QStringLiteral("OTHER_FAMILY"), {}};
    AppModel &model = h.make();
    // The coroutine turns the thrown error into a value that can be compared. Its lambda captures
    // by reference and is a temporary that lives to the end of the full expression, so waitFor()
    // has to stay inside that expression.
    const auto code = QCoro::waitFor([&]() -> QCoro::Task<std::optional<QString>> {
        try {
            co_await model.resetGatePin(QStringLiteral("a@b.c"), QStringLiteral("pw"), QStringLiteral("5678"));
        } catch (const APIError &error) {
            co_return error.code;
        }
        co_return std::nullopt;
    }());
    EXPECT_EQ(code, QStringLiteral("OTHER_FAMILY"));
    // Had the reset gone on past the refused account, resetUserPin would be the last call.
    EXPECT_EQ(h.parent.calls.last(), QStringLiteral("verifyFamilyAccount:a@b.c"));
}

TEST(ParentGate, CommandReportFate)
{
    struct Case
    {
        const char *name;
        bool identity;
        bool solo;
        QString pin;
        ChildSide::ReportResult report;
        bool historySaved;
        int posted;
        int queued;
    };
    // Nothing is posted for an unpaired computer, an empty PIN or solo mode. Once a report is
    // posted its result decides: keepForRetry leaves one posted and one queued, while a rejected
    // report is posted once and not queued.
    const Case cases[] = {
        {"unpaired computer", false, false, QStringLiteral("1234"), ChildSide::ReportResult::sent, true, 0, 0},
        {"empty PIN", true, false, QString(), ChildSide::ReportResult::sent, false, 0, 0},
        {"solo", true, true, QStringLiteral("1234"), ChildSide::ReportResult::sent, false, 0, 0},
        {"sent", true, false, QStringLiteral("1234"), ChildSide::ReportResult::sent, true, 1, 0},
        {"server down", true, false, QStringLiteral("1234"), ChildSide::ReportResult::keepForRetry, false, 1, 1},
        {"rejected", true, false, QStringLiteral("1234"), ChildSide::ReportResult::rejected, false, 1, 0},
    };
    for (const Case &c : cases) {
        ModelHarness h;
        if (c.identity)
            h.enrol();
        h.child.solo = c.solo;
        h.child.reportResult = c.report;
        AppModel &model = h.make();
        const auto result = QCoro::waitFor(
            model.runGateCommand(QStringLiteral("UNLOCK_ALL"), QJsonObject{{QStringLiteral("minutes"), 15}}, c.pin));
        // The command counts as applied in each row, because the fake's execution says so; the
        // fate of the report shows in historySaved alone.
        EXPECT_EQ(result,
                  (AppModel::GateCommandResult{QStringLiteral("APPLIED"), QStringLiteral("done"), c.historySaved}))
            << c.name;
        EXPECT_EQ(h.child.posted.size(), c.posted) << c.name;
        EXPECT_EQ(h.child.pending.size(), c.queued) << c.name;
        if (c.posted) {
            // Neighbouring positions in the list mean that no other recorded child call came
            // between the two.
            EXPECT_EQ(h.child.calls.indexOf(QStringLiteral("flushPendingReports:1234")) + 1,
                      h.child.calls.indexOf(QStringLiteral("postLocalReport:1234")))
                << "the queue is flushed right before the report";
        }
        // ASSERT leaves the test on a missing id, since the match below dereferences it.
        ASSERT_TRUE(h.child.lastCommandId.has_value());
        // The id is local_ followed by an upper-case UUID. Being static, the pattern is built once
        // for all rows.
        static const QRegularExpression localId(
            QStringLiteral("^local_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        EXPECT_TRUE(localId.match(*h.child.lastCommandId).hasMatch());
    }
}

TEST(ParentGate, ReportShape)
{
    const QJsonObject payload{{QStringLiteral("minutes"), 30}};
    const QJsonObject applied = ParentGate::localReport(QStringLiteral("local_X"), QStringLiteral("GRANT_EXTRA_TIME"),
                                                        payload, QStringLiteral("APPLIED"), QStringLiteral("ok"));
    // QJsonObject keeps its keys sorted, so the compact text has a fixed order and can be compared
    // whole.
    EXPECT_EQ(QJsonDocument(applied).toJson(QJsonDocument::Compact),
              R"({"commandId":"local_X","localResult":{"enforcementDetails":"ok","state":"APPLIED"},)"
              R"("payload":{"minutes":30},"type":"GRANT_EXTRA_TIME"})");
    // For these states the last argument is found under failureReason; for APPLIED above it is
    // under enforcementDetails.
    for (const char *state : {"FAILED", "UNSUPPORTED"}) {
        const QJsonObject failed = ParentGate::localReport(QStringLiteral("local_X"), QStringLiteral("UNLOCK_ALL"), {},
                                                           QString::fromLatin1(state), QStringLiteral("why"));
        EXPECT_EQ(failed[QStringLiteral("localResult")].toObject()[QStringLiteral("failureReason")].toString(),
                  QStringLiteral("why"));
    }
}

TEST(ParentGate, OpeningSendsTheQueueOnlyWithIdentityAndPin)
{
    // All four combinations run, and the flush is expected in just one of them.
    for (const bool identity : {false, true}) {
        for (const QString &pin : {QString(), QStringLiteral("1234")}) {
            ModelHarness h;
            if (identity)
                h.enrol();
            h.make().gateOpened(pin);
            // The call above is not waited for, so its work is run to the end here before the
            // calls are read.
            Platform::VirtualTime::settle();
            EXPECT_EQ(h.child.calls.contains(QStringLiteral("flushPendingReports:1234")), identity && !pin.isEmpty());
        }
    }
}

} // namespace
