/*
 * Runs the parent console's commands and answers against a scripted service, then looks at the
 * request sent, the reloads after it and the banner shown. The table tests build a fresh harness
 * for each row, so banners and counters do not carry over. Replies are registered first, the
 * controller call then runs to its end, and the recorded requests are read last. The final two
 * tests move the harness's fake time to find the edges of two time windows.
 */
#include "parentharness.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

const QString submit = QStringLiteral("api/v1/commands/submit");
const QString respondPath = QStringLiteral("api/v1/family/extra-time/respond");
const QString requestsPath = QStringLiteral("api/v1/family/extra-time");

// Lists dev_a as Bo, so that banners can turn the target id into a name. It uses
// harness.controller, so make() or makeSignedIn() must come first.
void listDevice(ParentHarness &harness)
{
    harness.service.reply("GET", QStringLiteral("api/v1/devices"), 200,
                          jsonObject(R"({"devices":[{"device_id":"dev_a","device_name":"Bo"}]})"));
    harness.run(harness.controller->loadDevices());
}

} // namespace

TEST(ParentCommands, TheEnvelopeAndTheDeliveryBanner)
{
    struct Case
    {
        FakeReply reply;
        const char *banner;
        bool reloads;
    };
    // DELIVERED gives the waiting text; QUEUED, a state that is a number and a missing state all
    // end in the offline text. A refusal quotes the service's message and reloads nothing.
    const Case cases[] = {
        {FakeReply::json(200, jsonObject(R"({"state":"DELIVERED"})")),
         "Lock now: delivered to Bo, waiting for confirmation.", true},
        {FakeReply::json(200, jsonObject(R"({"state":"QUEUED"})")),
         "Lock now: Bo is offline and will get it when it reconnects.", true},
        {FakeReply::json(200, jsonObject(R"({"state":5})")),
         "Lock now: Bo is offline and will get it when it reconnects.", true},
        {FakeReply::json(200, jsonObject("{}")), "Lock now: Bo is offline and will get it when it reconnects.", true},
        {FakeReply::error(400, QStringLiteral("BAD"), QStringLiteral("Lệnh sai")), "Couldn't send: Lệnh sai", false},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        listDevice(harness);
        harness.service.reply("POST", submit, c.reply);
        // Ids may have been drawn before this point, so the expected ones are counted from here:
        // with 3 drawn, the command id ends in 000000000004 and the nonce, drawn second, in
        // 000000000005.
        const int uuidsBefore = harness.uuids;
        const int loadsBefore = harness.service.count("GET", requestsPath);
        harness.run(parent.send(QStringLiteral("LOCK_APP"), QStringLiteral("dev_a"), jsonObject(R"({"mode":"now"})")));
        EXPECT_EQ(parent.banner(), QString::fromUtf8(c.banner));
        EXPECT_EQ(harness.service.count("GET", requestsPath) - loadsBefore, c.reloads ? 1 : 0) << c.banner;

        const QString id = QStringLiteral("00000000-0000-0000-0000-%1");
        // The whole object is compared, so an extra or missing key fails too. familyId and
        // signature are expected as empty strings, not as absent keys.
        const QJsonObject expected{
            {QStringLiteral("commandId"), QStringLiteral("cmd_") + id.arg(uuidsBefore + 1, 12, 10, QLatin1Char('0'))},
            {QStringLiteral("familyId"), QString()},
            {QStringLiteral("senderDeviceId"), ParentHarness::thisComputer},
            {QStringLiteral("targetDeviceId"), QStringLiteral("dev_a")},
            {QStringLiteral("type"), QStringLiteral("LOCK_APP")},
            {QStringLiteral("payload"), jsonObject(R"({"mode":"now"})")},
            {QStringLiteral("timestamp"), harness.time.now().wholeEpochSeconds()},
            {QStringLiteral("nonce"), QStringLiteral("nonce_") + id.arg(uuidsBefore + 2, 12, 10, QLatin1Char('0'))},
            {QStringLiteral("ttlSeconds"), 900},
            {QStringLiteral("signature"), QString()},
        };
        EXPECT_EQ(harness.service.requests(submit).constFirst().json(), expected);
    }
}

// The banner of a sent command stays tied to its command id. When a loaded history gives that
// command another state, the text is rewritten; the same state leaves the words as they were.
TEST(ParentCommands, TheBannerOfASentCommandFollowsTheStateTheHistoryReports)
{
    struct Case
    {
        const char *reply;   // the submit's "state"
        const char *history; // the command's state in the next history
        bool otherBanner;    // another outcome was reported in between
        const char *banner;
    };
    const Case cases[] = {
        {"DELIVERED", "DELIVERED", false, "Lock now: delivered to Bo, waiting for confirmation."},
        {"DELIVERED", "APPLIED", false, "Lock now on Bo: Done."},
        {"DELIVERED", "FAILED", false, "Lock now on Bo: Couldn't be done."},
        {"QUEUED", "DELIVERED", false, "Lock now: delivered to Bo, waiting for confirmation."},
        {"QUEUED", "EXPIRED", false, "Lock now on Bo: Expired."},
        {"DELIVERED", "APPLIED", true, "Request declined."},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        listDevice(harness);
        harness.service.reply("POST", submit, 200, QJsonObject{{QStringLiteral("state"), QString::fromUtf8(c.reply)}});
        harness.run(parent.send(QStringLiteral("LOCK_APP"), QStringLiteral("dev_a"), {}));
        // The answer puts up its own banner between the send and the history, and the APPLIED
        // state must then not bring the older command's text back.
        if (c.otherBanner) {
            harness.service.reply("POST", respondPath, 200, {});
            harness.run(parent.respond(
                ExtraTimeRequest{QStringLiteral("r1"), QStringLiteral("dev_a"), QStringLiteral("Bo"), 20}, false,
                std::nullopt));
        }
        const QJsonObject sent = harness.service.requests(submit).constFirst().json();
        const QJsonObject item{{QStringLiteral("command_id"), sent.value(QStringLiteral("commandId"))},
                               {QStringLiteral("type"), QStringLiteral("LOCK_APP")},
                               {QStringLiteral("state"), QString::fromUtf8(c.history)},
                               {QStringLiteral("target_device_id"), QStringLiteral("dev_a")}};
        // Another command's state is not this one's.
        QJsonObject other = item;
        other.insert(QStringLiteral("command_id"), QStringLiteral("cmd_other"));
        other.insert(QStringLiteral("state"), QStringLiteral("UNSUPPORTED"));
        // The foreign entry comes first and shares type and target, so a lookup by position, type
        // or device would pick UNSUPPORTED. The command id alone leads to the right one.
        harness.service.reply("GET", QStringLiteral("api/v1/commands/history"), 200,
                              QJsonObject{{QStringLiteral("commands"), QJsonArray{other, item}}});
        harness.run(parent.loadHistory());
        EXPECT_EQ(parent.banner(), QString::fromUtf8(c.banner)) << c.reply << " then " << c.history;
    }
}

// A command for this computer's own id goes to localExecutor. The submit request that follows
// reports what already happened, so its failure can change the banner but not undo the run.
TEST(ParentCommands, ACommandForThisComputerRunsHereAndIsRecorded)
{
    struct Case
    {
        bool session;
        bool managed;
        QString state;
        FakeReply record;
        const char *banner;
        int recorded;
    };
    // The last column counts submit requests sent, not records kept, so the 503 rows have 1.
    // Without a session the command still runs and nothing is sent; on an unmanaged computer
    // neither happens. After an APPLIED run, 503 and 401 give the history warning and a plain 400
    // does not. A FAILED run keeps its own text even when the record fails.
    const Case cases[] = {
        {true, true, QStringLiteral("APPLIED"), FakeReply::json(200, {}), "Lock now: applied on this computer.", 1},
        {true, true, QStringLiteral("FAILED"), FakeReply::json(200, {}),
         "Lock now: couldn't be applied on this computer.", 1},
        {false, true, QStringLiteral("APPLIED"), FakeReply::json(200, {}), "Lock now: applied on this computer.", 0},
        {true, false, QStringLiteral("APPLIED"), FakeReply::json(200, {}),
         "This computer isn't in your family yet. Go to Settings › Add device › This computer.", 0},
        {true, true, QStringLiteral("APPLIED"), FakeReply::error(403, QStringLiteral("THIS_DEVICE_NOT_MANAGED")),
         "This computer isn't in your family yet. Go to Settings › Add device › This computer.", 1},
        // The run happened; a record the service did not keep says so.
        {true, true, QStringLiteral("APPLIED"), FakeReply::error(503, QString()),
         "Applied on this computer, but history wasn't saved (offline).", 1},
        {true, true, QStringLiteral("APPLIED"), FakeReply::error(401, QStringLiteral("UNAUTHENTICATED")),
         "Applied on this computer, but history wasn't saved (offline).", 1},
        {true, true, QStringLiteral("FAILED"), FakeReply::error(503, QString()),
         "Lock now: couldn't be applied on this computer.", 1},
        {true, true, QStringLiteral("APPLIED"), FakeReply::error(400, QStringLiteral("BAD")),
         "Lock now: applied on this computer.", 1},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = c.session ? harness.makeSignedIn() : harness.make();
        harness.service.reply("POST", submit, c.record);
        QStringList ran;
        parent.thisDeviceManaged = [&c] { return c.managed; };
        // The lambda is a coroutine that reaches ran and c by reference through its closure, so
        // both must outlive the task; run() finishes it within this iteration.
        parent.localExecutor = [&ran, &c](QString type, QJsonObject) -> QCoro::Task<ChildSide::CommandResult> {
            ran << type;
            co_return ChildSide::CommandResult{c.state, QStringLiteral("chi tiết")};
        };
        harness.run(parent.send(QStringLiteral("LOCK_APP"), ParentHarness::thisComputer, {}));
        EXPECT_EQ(parent.banner(), QString::fromUtf8(c.banner)) << c.banner;
        EXPECT_EQ(ran.size(), c.managed ? 1 : 0) << c.banner;
        const QList<RecordedRequest> records = harness.service.requests(submit);
        // ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(records.size(), c.recorded) << c.banner;
        if (c.recorded) {
            const QJsonObject body = records.first().json();
            EXPECT_EQ(body.value(QStringLiteral("senderDeviceId")), ParentHarness::thisComputer);
            EXPECT_EQ(body.value(QStringLiteral("targetDeviceId")), ParentHarness::thisComputer);
            // The executor's detail text is sent in both outcomes and repeated as failureReason
            // when the state is not APPLIED.
            QJsonObject result{{QStringLiteral("state"), c.state},
                               {QStringLiteral("enforcementDetails"), QStringLiteral("chi tiết")}};
            if (c.state != u"APPLIED")
                result.insert(QStringLiteral("failureReason"), QStringLiteral("chi tiết"));
            EXPECT_EQ(body.value(QStringLiteral("localResult")), result);
        }
    }
}

// Minutes chosen by the parent win over those in the request: 30 is sent and shown although the
// request says 20. Without a choice the key is left out of the body and the banner falls back to
// 20.
TEST(ParentCommands, AnswersToExtraTimeRequests)
{
    struct Case
    {
        bool approve;
        std::optional<qint64> minutes;
        FakeReply reply;
        const char *body;
        const char *banner;
    };
    const Case cases[] = {
        {true, std::nullopt, FakeReply::json(200, {}), R"({"requestId":"r1","approve":true})", "Gave Bo 20 more min."},
        {true, 30, FakeReply::json(200, {}), R"({"requestId":"r1","approve":true,"minutes":30})",
         "Gave Bo 30 more min."},
        {false, std::nullopt, FakeReply::json(200, {}), R"({"requestId":"r1","approve":false})", "Request declined."},
        {false, std::nullopt, FakeReply::error(404, QStringLiteral("GONE"), QStringLiteral("Đã hết hạn")),
         R"({"requestId":"r1","approve":false})", "Đã hết hạn"},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        harness.service.reply("POST", respondPath, c.reply);
        const int loadsBefore = harness.service.count("GET", requestsPath);
        harness.run(
            parent.respond(ExtraTimeRequest{QStringLiteral("r1"), QStringLiteral("dev_a"), QStringLiteral("Bo"), 20},
                           c.approve, c.minutes));
        EXPECT_EQ(harness.service.requests(respondPath).constFirst().json(), jsonObject(c.body));
        EXPECT_EQ(parent.banner(), QString::fromUtf8(c.banner));
        // One reload follows in every row, the 404 included, so a failed answer refreshes the list
        // as well.
        EXPECT_EQ(harness.service.count("GET", requestsPath), loadsBefore + 1);
    }
}

// The window is measured on the time that advance() moves. Logout and a new login both close it,
// so an authorisation does not pass from one session to the next.
TEST(ParentCommands, SelfAuthorisationWindowRunsOnTheMonotonicClockAndEndsWithTheSession)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    EXPECT_FALSE(parent.selfAuthorized());

    parent.authorizeSelf(300);
    EXPECT_TRUE(parent.selfAuthorized());
    // Setting the wall clock back does not lengthen the window.
    harness.time.setWallClock(harness.time.now() - 3600);
    // The window is open at 299 seconds; the one second more below makes exactly 300, which is
    // already outside.
    harness.time.advance(299);
    EXPECT_TRUE(parent.selfAuthorized());
    harness.time.advance(1);
    EXPECT_FALSE(parent.selfAuthorized());

    parent.authorizeSelf(300);
    // The event loop gets no turn between this call and the check, so the window has to close
    // within logout() itself.
    parent.logout();
    EXPECT_FALSE(parent.selfAuthorized());

    parent.authorizeSelf(300);
    harness.run(parent.loginWithEmail(QStringLiteral("dad@example.com"), QStringLiteral("pw")));
    EXPECT_TRUE(parent.signedIn());
    EXPECT_FALSE(parent.selfAuthorized());
}

// The take-back buttons follow the grants made from this console for ten
// minutes of its display clock; a clock set back before a grant keeps it
// recent, and the memory is per device.
TEST(ParentCommands, AGrantFromThisConsoleIsRecentForTenMinutes)
{
    ParentHarness harness;
    ParentController &parent = harness.make();
    const QString device = QStringLiteral("dev_a");
    // Each row sets the clock to this moment plus its own offset, so the offsets do not add up.
    const Date granted = harness.time.now();
    parent.setUIVisible(true);
    EXPECT_FALSE(parent.extraAddedRecently(device));
    parent.noteExtraAdded(device);
    EXPECT_FALSE(parent.extraAddedRecently(QStringLiteral("dev_b")));
    // The edge is exclusive: 599 seconds is recent, 600 is not. At -500 the elapsed time is
    // negative and so below the limit; coming after an expired row, it also shows that the answer
    // is worked out afresh.
    const struct
    {
        double after;
        bool recent;
    } cases[]{{0, true}, {599, true}, {600, false}, {-500, true}};
    for (const auto &check : cases) {
        harness.time.setWallClock(granted + check.after);
        // Shown again: the display clock takes the moment at once.
        parent.setUIVisible(true);
        EXPECT_EQ(parent.extraAddedRecently(device), check.recent) << check.after;
    }
}
