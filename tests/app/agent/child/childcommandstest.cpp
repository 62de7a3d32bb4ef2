/*
 * Tests the way of a command through ChildController, from its arrival over the realtime link, in
 * a sync row, by a direct process() call or at the computer itself, to its effects and its
 * acknowledgement, and then how reports of local commands are sent or kept. Tests set the
 * service's replies first, run the command, and compare published state, notifications, log lines
 * and recorded requests. Counts taken beforehand separate a command's own requests from those made
 * on becoming active. Where order matters, the paths are compared in the order the service
 * received them.
 */
#include "childharness.h"

#include "texts/mactext.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString ackPath = QStringLiteral("/api/v1/commands/ack");
const QString heartbeatPath = QStringLiteral("/api/v1/devices/heartbeat");
const QString reportPath = QStringLiteral("/api/v1/commands/local-report");

class ChildCommands : public ::testing::Test
{
protected:
    // The pairing must be stored before the controller is made. The link may still be coming up on
    // return, so a test that pushes through it calls waitConnected() as well.
    ChildController &active()
    {
        h.storePairing();
        return h.makeActive();
    }
    // Waits until the realtime link is up.
    void waitConnected(ChildController &child)
    {
        // The status is looked at again after each change, since the first may not be the one
        // wanted. A timeout leaves only this function, not the test.
        QSignalSpy status(&child.published(), &ChildPublished::connectionStatusChanged);
        while (child.published().connection() != RealtimeClient::Status::connected)
            ASSERT_TRUE(status.wait(ChildHarness::waitMs));
    }
    ChildHarness h;
};

} // namespace

TEST_F(ChildCommands, ALockOverTheRealtimeLinkClosesLimitedAppsAndIsAcknowledged)
{
    // One limited app and one ordinary editor run side by side: the lock must ask 4242 to quit and
    // leave 4343 alone.
    h.workspace.launch(limitedApp(4242));
    h.workspace.launch({4343, QStringLiteral("org.example.editor"), QStringLiteral("Editor"), true, 1});
    ChildController &child = active();
    waitConnected(child);
    // Lets the search below pass over heartbeats sent before the lock.
    const qsizetype heartbeats = h.requests(heartbeatPath).size();

    h.service.push({{"type", "EXECUTE_COMMAND"},
                    {"command",
                     QJsonObject{{"commandId", "cmd-lock-1"},
                                 {"type", "LOCK_APP"},
                                 {"createdAtEpoch", h.time.now().wholeEpochSeconds()},
                                 {"ttlSeconds", 900}}}});

    const QList<RecordedRequest> acks = h.waitForRequests(ackPath, 1);
    const QJsonObject acked = acks[0].json();
    // QJsonObject returns its keys sorted, so the list is alphabetical; a field too many fails the
    // check just as a missing one does.
    EXPECT_EQ(acked.keys(), (QStringList{"commandId", "deviceId", "enforcementDetails", "state"}));
    EXPECT_EQ(acked["commandId"], "cmd-lock-1");
    EXPECT_EQ(acked["deviceId"], "dev_mac_test");
    EXPECT_EQ(acked["state"], "APPLIED");
    const QJsonObject locked = h.waitForBody(heartbeatPath, heartbeats,
                                             [](const QJsonObject &body) { return body["lockState"] == "LOCKED"; });
    // The command named no end for the lock, and the heartbeat reports that as -1.
    EXPECT_EQ(locked["lockUntilEpoch"], -1);
    EXPECT_EQ(locked["isShieldActive"], true);

    EXPECT_EQ(h.workspace.quitRequests(), QList<qint64>{4242});
    EXPECT_TRUE(h.workspace.isRunning(4343));
    EXPECT_EQ(child.published().lastClosedApp(), QStringLiteral("Chrome"));
    // The order counts: the closed app comes first and the parent's action second, and the checks
    // below pick them by index.
    EXPECT_EQ(identifiers(h.notifier.posted()),
              (QStringList{QStringLiteral("closed-com.google.Chrome"), QStringLiteral("parent-cmd-lock-1")}));
    EXPECT_EQ(h.notifier.posted()[0].title, MacText::t(QStringLiteral("child.in_break")));
    EXPECT_EQ(h.notifier.posted()[0].body, MacText::t(QStringLiteral("child.app_closed"), {{"a", "Chrome"}}));
    EXPECT_EQ(h.shell.toasts.size(), 1);
    EXPECT_EQ(child.published().lastParentAction(), h.notifier.posted()[1].title);
    EXPECT_TRUE(ChildHarness::logLines(QStringLiteral("CMD_RECEIVED")).constLast().endsWith(" qua ws"));
    // The log shortens an id to its last eight characters: "cmd-lock-1" has ten, which leaves
    // "d-lock-1".
    EXPECT_TRUE(
        ChildHarness::logLines(QStringLiteral("CMD_RESULT")).constLast().endsWith("LOCK_APP #d-lock-1 -> APPLIED"));

    // The same command again through a sync row is answered, not applied.
    h.workspace.launch(limitedApp(4444));
    // A sync row spells the id "command_id", where the realtime message has "commandId"; both must
    // lead to the same command for the repeat to be noticed.
    h.service.reply("GET", QStringLiteral("api/v1/devices/sync"), 200,
                    {{"pendingCommands", QJsonArray{QJsonObject{{"command_id", "cmd-lock-1"}, {"type", "LOCK_APP"}}}}});
    const qsizetype duplicates = ChildHarness::logLines(QStringLiteral("CMD_DUPLICATE")).size();
    h.run(child.syncAll());

    // The repeat is answered with the same body as before, while app 4444, launched after the
    // lock, keeps running and no further notification or toast appears.
    const QList<RecordedRequest> again = h.requests(ackPath);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[1].json(), acked);
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("CMD_DUPLICATE")).size(), duplicates + 1);
    EXPECT_TRUE(h.workspace.isRunning(4444));
    EXPECT_EQ(h.notifier.posted().size(), 2);
    EXPECT_EQ(h.shell.toasts.size(), 1);
}

// The child's screen shows the last parent action only while it still tells
// of the state: extra time that has run out, or an unlock that a lock
// followed, is no longer shown.
TEST_F(ChildCommands, AParentActionIsShownOnlyWhileItStillTellsOfTheState)
{
    ChildController &child = active();
    // Each command is stamped with the harness's present time, so its 900 seconds have not run out
    // even after the clock has moved. handleRealtime() doesn't wait for the outcome; settle() lets
    // the command finish before the next check.
    const auto execute = [&](const char *id, const char *type, const QJsonObject &payload) {
        child.handleRealtime({{"type", "EXECUTE_COMMAND"},
                              {"command",
                               QJsonObject{{"commandId", id},
                                           {"type", type},
                                           {"payload", payload},
                                           {"createdAtEpoch", h.time.now().wholeEpochSeconds()},
                                           {"ttlSeconds", 900}}}});
        h.settle();
    };
    execute("cmd-lock", "LOCK_APP", {});
    ASSERT_TRUE(child.published().isLocked());
    // The grant opens the lock set just before, and its notice carries the 15 minutes.
    execute("cmd-grant", "GRANT_EXTRA_TIME", {{"grantedMinutes", 15}});
    ASSERT_FALSE(child.published().isLocked());
    EXPECT_EQ(child.published().lastParentAction(), MacText::t(QStringLiteral("notice.added"), {{"a", "15"}}));

    // 15 * 60 + 1 is 901 seconds, one past the end of the grant. The lock returns without a new
    // command, so the notice of added time must go.
    h.time.advance(15 * 60 + 1);
    h.settle();
    ASSERT_TRUE(child.published().isLocked());
    EXPECT_EQ(child.published().lastParentAction(), std::nullopt);

    execute("cmd-unlock", "UNLOCK_APP", {});
    ASSERT_FALSE(child.published().isLocked());
    EXPECT_EQ(child.published().lastParentAction(), MacText::t(QStringLiteral("notice.unlocked")));
    execute("cmd-lock-2", "LOCK_APP", {});
    EXPECT_EQ(child.published().lastParentAction(), MacText::t(QStringLiteral("notice.locked")));
}

TEST_F(ChildCommands, ACommandMadeAtTheComputerIsNeitherAcknowledgedNorAnnounced)
{
    ChildController &child = active();
    // The refusal leaves a note on purpose, so that its absence at the end shows that the local
    // grant removed it. The refusal's notification is cleared below so as not to be taken for one
    // from the grant.
    child.handleRealtime(object(R"({"type":"EXTRA_TIME_ANSWERED","status":"DENIED"})"));
    const qsizetype heartbeats = h.requests(heartbeatPath).size();
    h.notifier.clear();

    const auto result = h.run(
        child.executeLocal(QStringLiteral("GRANT_EXTRA_TIME"), {{"grantedMinutes", 30}}, QStringLiteral("local_X")));

    EXPECT_EQ(result.state, QStringLiteral("APPLIED"));
    EXPECT_TRUE(h.requests(ackPath).isEmpty());
    EXPECT_TRUE(h.notifier.posted().isEmpty());
    EXPECT_TRUE(h.shell.toasts.isEmpty());
    EXPECT_EQ(child.published().extraTimeNote(), std::nullopt);
    EXPECT_FALSE(child.published().extraPending());
    // The server hears of the new state through a heartbeat instead of an acknowledgement.
    EXPECT_GT(h.requests(heartbeatPath).size(), heartbeats);
    EXPECT_TRUE(ChildHarness::logLines(QStringLiteral("CMD_RECEIVED")).constLast().endsWith(" qua tại máy"));
}

TEST_F(ChildCommands, ALocalCommandIdIsRandomAndUpperCase)
{
    ChildController &child = active();
    // No id is passed, so the controller has to make one.
    h.run(child.executeLocal(QStringLiteral("QUERY_STATUS"), {}, std::nullopt));
    const QString line = ChildHarness::logLines(QStringLiteral("CMD_RECEIVED")).constLast();
    // The log shows just the end of an id, so the pattern can judge eight characters; a lowercase
    // hex letter among them would fail.
    static const QRegularExpression received(QStringLiteral("QUERY_STATUS #[0-9A-F]{8} qua"));
    EXPECT_TRUE(received.match(line).hasMatch()) << line.toStdString();
}

TEST_F(ChildCommands, APolicyCommandRefreshesThePolicyBeforeItIsAcknowledged)
{
    ChildController &child = active();
    // The policy request fails on purpose: the command still counts as applied, and what matters
    // is that the request went out before the acknowledgement.
    h.service.reply("GET", QStringLiteral("api/v1/devices/policy"), 500);
    const qsizetype before = h.service.requests().size();

    const auto result = h.run(
        child.process({QStringLiteral("cmd-p"), QStringLiteral("APPLY_POLICY"), {}, 0, 900}, QStringLiteral("ws")));

    EXPECT_EQ(result.state, QStringLiteral("APPLIED"));
    QStringList order;
    for (const RecordedRequest &request : h.service.requests().mid(before))
        order << request.path;
    const qsizetype policy = order.indexOf(QStringLiteral("/api/v1/devices/policy"));
    // indexOf() gives -1 for a missing path, and an acknowledgement at any index would be greater
    // than that. A missing acknowledgement needs no check of its own, as -1 is never greater than
    // a valid index.
    ASSERT_GE(policy, 0);
    EXPECT_GT(order.indexOf(ackPath), policy);
}

TEST_F(ChildCommands, AnAppListCommandChecksThePermissionsAndAnAppliedOneSendsTheInventoryFirst)
{
    const QString permissionPath = QStringLiteral("/api/v1/devices/permission-check");
    const QString inventoryPath = QStringLiteral("/api/v1/devices/apps");
    ChildController &child = active();
    struct Case
    {
        const char *id;
        QJsonObject payload;
        const char *state;
    };
    // Without managedPackages the command fails; with one package it is applied. Both are
    // acknowledged and both lead to a permission check, but only the applied one sends the
    // inventory.
    for (const Case &c : {Case{"cmd-apps-bad", {}, "FAILED"},
                          Case{"cmd-apps-ok", {{"managedPackages", QJsonArray{"org.example.game"}}}, "APPLIED"}}) {
        SCOPED_TRACE(c.id);
        // Something the permission report holds changed, so the check has
        // something to send.
        h.deviceInfo.administrator = !h.deviceInfo.administrator;
        const qsizetype checks = h.requests(permissionPath).size();
        const qsizetype before = h.service.requests().size();

        const auto result = h.run(child.process(
            {QString::fromLatin1(c.id), QStringLiteral("UPDATE_APP_POLICY"), c.payload, 0, 900}, QStringLiteral("ws")));

        EXPECT_EQ(result.state, QLatin1String(c.state));
        // The check is waited for because process() may return before it has been sent. The paths
        // are gathered after that, from the requests since `before`.
        h.waitForRequests(permissionPath, int(checks) + 1);
        QStringList order;
        for (const RecordedRequest &request : h.service.requests().mid(before))
            order << request.path;
        const qsizetype ack = order.indexOf(ackPath);
        ASSERT_GE(ack, 0);
        if (result.state == QStringLiteral("APPLIED")) {
            const qsizetype inventory = order.indexOf(inventoryPath);
            ASSERT_GE(inventory, 0);
            // The inventory has to reach the server ahead of the word that the new list is
            // applied.
            EXPECT_LT(inventory, ack);
        } else {
            EXPECT_FALSE(order.contains(inventoryPath));
        }
    }
}

TEST_F(ChildCommands, AFailedAcknowledgementIsJudgedUnlessTheServerKnowsTheCommand)
{
    ChildController &child = active();
    // A failing heartbeat after each command leaves the judgement in sight.
    h.service.reply("POST", heartbeatPath, 500);
    struct Case
    {
        int status;
        bool rejected;
    };
    int n = 0;
    // The three replies carry the same code, so the status alone decides: 404 and 409 are answers
    // about the command, 401 is one about the device. 401 comes last because nothing here would
    // take the rejection back for a case after it.
    for (const Case c : {Case{404, false}, Case{409, false}, Case{401, true}}) {
        h.service.reply("POST", ackPath, c.status, {{"code", "DEVICE_UNAUTHENTICATED"}});
        // A new id for each pass (cmd-1, cmd-2, cmd-3), since a repeated one would be treated as a
        // duplicate.
        h.run(child.process({QStringLiteral("cmd-%1").arg(++n), QStringLiteral("QUERY_STATUS"), {}, 0, 900},
                            QStringLiteral("ws")));
        EXPECT_EQ(child.published().serverRejected(), c.rejected) << c.status;
    }
}

TEST_F(ChildCommands, ALocalReportsOutcomeFollowsTheReply)
{
    ChildController &child = active();
    struct Case
    {
        FakeReply reply;
        ChildController::ReportResult result;
    };
    // A server error, a dropped connection and a locked PIN may pass, so the report is kept. A
    // wrong PIN and a conflict are final for this report. The 403 and 401 rows show that a refusal
    // can fall on either side.
    const Case cases[] = {
        {FakeReply::json(200, QJsonObject()), ChildController::ReportResult::sent},
        {FakeReply::json(503, QJsonObject()), ChildController::ReportResult::keepForRetry},
        {FakeReply::dropConnection(), ChildController::ReportResult::keepForRetry},
        {FakeReply::json(403, QJsonObject{{"code", "PIN_LOCKED"}}), ChildController::ReportResult::keepForRetry},
        {FakeReply::json(401, QJsonObject{{"code", "PIN_INCORRECT"}}), ChildController::ReportResult::rejected},
        {FakeReply::json(409, QJsonObject()), ChildController::ReportResult::rejected},
    };
    const QJsonObject report{{"commandId", "local_1"}, {"type", "LOCK_APP"}};
    for (const Case &c : cases) {
        h.service.reply("POST", reportPath, c.reply);
        EXPECT_EQ(h.run(child.postLocalReport(report, QStringLiteral("1234"))), c.result) << c.reply.status;
    }
    // The PIN is added to the body only for sending; the report handed in does not contain it.
    QJsonObject withPin = report;
    withPin.insert(QStringLiteral("pin"), QStringLiteral("1234"));
    EXPECT_EQ(h.requests(reportPath).constFirst().json(), withPin);
    // The 401 in the table was about the PIN, so it must not cost the device its own credentials.
    EXPECT_TRUE(child.hasCredentials());
}

TEST_F(ChildCommands, AFlushStopsAtAReportThatMustWaitAndSendsItLater)
{
    ChildController &child = active();
    const QList<QJsonObject> reports{
        {{"commandId", "local_1"}}, {{"commandId", "local_2"}}, {{"commandId", "local_3"}}};
    child.setPendingReports(reports);
    // Only local_2 is told to wait, which puts the stop in the middle of the queue.
    h.service.on("POST", reportPath, [](const RecordedRequest &request) {
        return FakeReply::json(request.json()["commandId"] == "local_2" ? 503 : 200, QJsonObject());
    });

    h.run(child.flushPendingReports(QStringLiteral("1234")));
    // local_1 was taken and left the queue; local_2 got the 503 and stays, with local_3 behind it
    // untried. That makes two requests, and the second flush adds two more for a total of four.
    EXPECT_EQ(child.pendingReports(), reports.mid(1));
    EXPECT_EQ(h.requests(reportPath).size(), 2);

    h.service.reply("POST", reportPath, 200);
    h.run(child.flushPendingReports(QStringLiteral("1234")));
    EXPECT_TRUE(child.pendingReports().isEmpty());
    EXPECT_EQ(h.requests(reportPath).size(), 4);
}

TEST_F(ChildCommands, AFlushAskedForMeanwhileMakesTheRunningOneGoOnceMore)
{
    ChildController &child = active();
    const QList<QJsonObject> reports{{{"commandId", "local_1"}}, {{"commandId", "local_2"}}};
    child.setPendingReports(reports);
    // Held replies keep the first flush waiting in the middle of its work until the test releases
    // them one at a time.
    h.service.reply("POST", reportPath, FakeReply::json(200, QJsonObject()).held());
    QSignalSpy flushed(&child, &ChildController::pendingReportsFlushed);

    QCoro::Task<> first = child.flushPendingReports(QStringLiteral("1234"));
    const QJsonObject appended{{"commandId", "local_3"}};
    // Added while local_1 is still unanswered, so the running flush must not write back an older
    // copy of the queue and lose it.
    child.setPendingReports(child.pendingReports() << appended);
    // This call finishes although no reply has been released: it leaves its wish and its PIN to
    // the flush already running instead of sending anything itself.
    h.run(child.flushPendingReports(QStringLiteral("5678")));
    // One release for each of the three reports. The next request goes out only after the reply
    // before it, so each pass first waits until one is held.
    for (int released = 0; released < 3; ++released) {
        while (h.service.heldCount() == 0)
            ASSERT_TRUE(QSignalSpy(&h.service, &FakeFamilyService::requestReceived).wait(ChildHarness::waitMs));
        h.service.releaseHeld();
    }
    h.run(std::move(first));

    const QList<RecordedRequest> sent = h.requests(reportPath);
    // Exactly three requests show that going round once more did not send local_1 or local_2
    // again. The late report goes with the PIN of the later call, 5678.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(2).json()["commandId"], QStringLiteral("local_3"));
    EXPECT_EQ(sent.at(2).json()["pin"], QStringLiteral("5678"));
    EXPECT_TRUE(child.pendingReports().isEmpty());
    // Two calls but one flush, so its end is signalled once.
    EXPECT_EQ(flushed.count(), 1);
}
