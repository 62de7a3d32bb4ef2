/*
 * Runs a paired child controller against a scripted service and checks how it reports to the
 * server and takes in what comes back. A test sets the reply for a path, runs one call such as
 * sendHeartbeat, syncAll or syncPolicy to its end, then reads the recorded requests, the published
 * state and the log. Replies feed three things that the tests tie together: the policy with its
 * version, the limit switch, and the standing of the device's identity, which may end in
 * unpairing. Time comes from the harness, so expiry is tested by advancing it, not by waiting.
 */
#include "childharness.h"

#include "base/settingskeys.h"
#include "server/apierror.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ChildSync : public ::testing::Test
{
protected:
    // The pairing has to be stored before the controller is made, so that it loads with an
    // identity; the first test sees that identity in the Authorization header.
    ChildController &loaded()
    {
        h.storePairing();
        return h.makeLoaded();
    }
    QStringList paths() const
    {
        QStringList paths;
        for (const RecordedRequest &request : h.service.requests())
            paths << request.path;
        return paths;
    }

    // GoogleTest builds a new fixture for each test, so requests, settings and time start afresh.
    // Log lines are read through a static function instead, which is why tests compare them with a
    // count taken beforehand.
    ChildHarness h;
};

const QString syncPath = QStringLiteral("/api/v1/devices/sync");
const QString policyPath = QStringLiteral("/api/v1/devices/policy");
const QString pendingPath = QStringLiteral("/api/v1/commands/pending");
const QString heartbeatPath = QStringLiteral("/api/v1/devices/heartbeat");

} // namespace

TEST_F(ChildSync, AHeartbeatWhileNotEnforcingReportsPausedAndTodaysUsage)
{
    ChildController &child = loaded();

    h.run(child.sendHeartbeat());

    const QList<RecordedRequest> sent = h.requests(heartbeatPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Authorization"), "Device dev_mac_test:secret_1");
    const QJsonObject body = sent[0].json();
    EXPECT_EQ(body.keys().size(), 10);
    // The object is compared whole, so a field that is added, dropped or renamed fails here. The
    // version goes out as 1 although no policy has been taken, while the sync query in a later
    // test sends 0 for the same state.
    EXPECT_EQ(body,
              (QJsonObject{{"deviceId", "dev_mac_test"},
                           {"batteryLevel", 100},
                           {"networkType", "WIFI"},
                           {"currentPolicyVersion", 1},
                           {"isShieldActive", false},
                           {"anonymizedSubnetHash", ""},
                           {"lockState", "PAUSED"},
                           {"lockUntilEpoch", 0},
                           {"usageDate", child.usage().date()},
                           {"usageSecondsToday", 0}}));
    // An accepted heartbeat counts as a sync. Exact equality works because the harness's time
    // moves only when a test advances it.
    EXPECT_EQ(child.published().lastSyncAt(), h.time.now());
}

TEST_F(ChildSync, TheLockEndTravelsInTheServersClock)
{
    h.storePairing();
    ChildController &child = h.makeActive();
    // The link's coming up sends a heartbeat of its own; it must not pass for
    // one of those below.
    h.waitForRequests(heartbeatPath, 2);
    h.run(child.executeLocal(QStringLiteral("GRANT_EXTRA_TIME"), {{"grantedMinutes", 10}}, std::nullopt));
    // The end of the grant is kept in this computer's clock; the loop below checks that only the
    // value sent is shifted.
    const qint64 until = child.published().state().tempAllowedUntil->wholeEpochSeconds();

    // The halves pin the rounding: std::round goes away from zero, so 12.5 adds 13 seconds and
    // -12.5 takes off 13, while 0.4 adds nothing. Truncation would give 12 and -12.
    for (const double offset : {12.5, -12.5, 0.4}) {
        SCOPED_TRACE(offset);
        child.handleRealtime({{"type", "HELLO"}, {"serverNowEpoch", h.time.now().epochSeconds() + offset}});
        // The offset has gone through a sum with a large epoch value in floating point, so it
        // comes back only nearly equal. The stored copy below must match the controller's own
        // value exactly.
        EXPECT_NEAR(child.serverOffset(), offset, 1e-3);
        EXPECT_EQ(h.settings.number(SettingsKeys::serverClockOffset), child.serverOffset());
        // The count doubles as an index: the next heartbeat recorded is the one at this position.
        const qsizetype before = h.requests(heartbeatPath).size();

        h.run(child.sendHeartbeat());

        const QJsonObject body = h.requests(heartbeatPath).at(before).json();
        EXPECT_EQ(body["lockState"], "TEMP_ALLOWED");
        EXPECT_EQ(body["lockUntilEpoch"].toInteger(), until + qint64(std::round(offset)));
    }
}

TEST_F(ChildSync, AReplyThatNamesAnotherPolicyVersionAsksForASync)
{
    ChildController &child = loaded();
    struct Case
    {
        QJsonObject reply;
        bool syncs;
    };
    // The version held is 0, so a reply of 0 agrees with it and 4 does not. A missing version, or
    // one sent as a string, says nothing and must not cause a sync.
    const Case cases[] = {
        {{{"policyVersion", 0}}, false},
        {{{"policyVersion", 4}}, true},
        {{}, false},
        {{{"policyVersion", "4"}}, false},
    };
    for (const Case &c : cases) {
        h.service.reply("POST", heartbeatPath, 200, c.reply);
        const qsizetype before = h.requests(syncPath).size();
        h.run(child.sendHeartbeat());
        // Requests pile up over the cases, so only the difference belongs to this one.
        EXPECT_EQ(h.requests(syncPath).size() - before, c.syncs ? 1 : 0) << QJsonDocument(c.reply).toJson().constData();
    }
}

TEST_F(ChildSync, ARefusedCombinedSyncFallsBackToTheOlderCallsForAnHour)
{
    for (const int status : {401, 403, 404}) {
        SCOPED_TRACE(status);
        // A refusal is remembered for an hour, so each status needs a harness of its own; a shared
        // one would still be in fallback from the status before.
        ChildHarness fresh;
        fresh.storePairing();
        ChildController &child = fresh.makeLoaded();
        fresh.service.reply("GET", syncPath, status);
        const qsizetype legacyLines = ChildHarness::logLines(QStringLiteral("SYNC_LEGACY")).size();

        fresh.run(child.syncAll());
        // The combined call is tried first, and its refusal is made good within the same syncAll
        // by one call to each older path. A plain 401 or 403 without a device code does not
        // unpair.
        EXPECT_EQ(fresh.requests(syncPath).size(), 1);
        EXPECT_EQ(fresh.requests(pendingPath).size(), 1);
        EXPECT_EQ(fresh.requests(policyPath).size(), 1);
        const QStringList lines = ChildHarness::logLines(QStringLiteral("SYNC_LEGACY"));
        ASSERT_EQ(lines.size(), legacyLines + 1);
        EXPECT_TRUE(lines.last().contains(QStringLiteral("/devices/sync trả %1 nhưng").arg(status)));

        // At 3599 seconds the hour is not yet over: the combined path stays at one request and the
        // older two are called again. Two more seconds make 3601, and the combined call is tried
        // once more.
        fresh.time.advance(3599);
        fresh.run(child.syncAll());
        EXPECT_EQ(fresh.requests(syncPath).size(), 1);
        EXPECT_EQ(fresh.requests(pendingPath).size(), 2);
        EXPECT_EQ(fresh.requests(policyPath).size(), 2);

        fresh.time.advance(2);
        fresh.service.reply("GET", syncPath, 200);
        const qsizetype okLines = ChildHarness::logLines(QStringLiteral("SYNC_OK")).size();
        fresh.run(child.syncAll());
        fresh.run(child.syncAll());
        // One refused request and two answered ones make three, and the older calls stay at two.
        // The second success in a row writes no further SYNC_OK line.
        EXPECT_EQ(fresh.requests(syncPath).size(), 3);
        EXPECT_EQ(fresh.requests(pendingPath).size(), 2);
        EXPECT_EQ(ChildHarness::logLines(QStringLiteral("SYNC_OK")).size(), okLines + 1);
    }
}

TEST_F(ChildSync, OtherSyncFailuresDoNotFallBack)
{
    ChildController &child = loaded();
    // The code alone is not a refusal of the identity: with status 500 instead of 401 it neither
    // marks the device rejected nor starts the fallback.
    h.service.reply("GET", syncPath, 500, {{"code", "DEVICE_UNAUTHENTICATED"}});
    h.run(child.syncAll());
    h.service.reply("GET", syncPath, FakeReply::dropConnection());
    h.run(child.syncAll());

    EXPECT_TRUE(h.requests(pendingPath).isEmpty());
    EXPECT_TRUE(h.requests(policyPath).isEmpty());
    EXPECT_FALSE(child.published().serverRejected());
}

TEST_F(ChildSync, ASyncFallsBackOnlyWhileBothOlderCallsWork)
{
    ChildController &child = loaded();
    h.service.reply("GET", syncPath, 404);
    // With the policy call failing, the older calls are no working substitute, so the hour must
    // not start. The second syncAll therefore asks the combined path again, which makes two
    // requests.
    h.service.reply("GET", policyPath, 503);

    h.run(child.syncAll());
    h.run(child.syncAll());

    EXPECT_EQ(h.requests(syncPath).size(), 2);
}

TEST_F(ChildSync, TheServersLimitSwitchIsTakenOnceAndEvaluated)
{
    ChildController &child = loaded();
    h.service.reply("GET", syncPath, 200, {{"limitEnabled", true}});
    const qsizetype before = ChildHarness::logLines(QStringLiteral("LIMIT_RECONCILED")).size();
    const int refreshes = h.shell.refreshes;

    h.run(child.syncAll());

    EXPECT_TRUE(child.published().state().manualLock);
    EXPECT_EQ(child.published().state().lastServerLimit, true);
    // Loading through a second store over the same settings and paths shows that the change was
    // saved, not just published.
    EXPECT_EQ(ChildStateStore(h.settings, h.paths).load(), child.published().state());
    QStringList lines = ChildHarness::logLines(QStringLiteral("LIMIT_RECONCILED"));
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("theo máy chủ: đang bật")));
    EXPECT_GT(h.shell.refreshes, refreshes);

    // The scripted reply still says true, which equals the last server value taken, so nothing is
    // reconciled and no line is logged. Only the change to false below is acted on.
    h.run(child.syncAll());
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("LIMIT_RECONCILED")).size(), before + 1);

    h.service.reply("GET", syncPath, 200, {{"limitEnabled", false}});
    h.run(child.syncAll());
    EXPECT_FALSE(child.published().state().manualLock);
    lines = ChildHarness::logLines(QStringLiteral("LIMIT_RECONCILED"));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("theo máy chủ: chưa bật")));
}

TEST_F(ChildSync, AChangedPolicyInTheSyncReplyIsApplied)
{
    ChildController &child = loaded();
    const QJsonObject policy{
        {"policyVersion", 3},
        {"scheduleRules", QJsonArray{QJsonObject{{"id", "r"}, {"startTime", "08:00"}, {"endTime", "09:00"}}}}};
    // The flag decides, not the presence of a policy: version 3 is in this reply too, yet the
    // state stays at 0 until policyChanged is true.
    h.service.reply("GET", syncPath, 200, {{"policyChanged", false}, {"policy", policy}});
    h.run(child.syncAll());
    EXPECT_EQ(child.published().state().policyVersion, 0);
    EXPECT_EQ(h.requests(syncPath).constLast().query.queryItemValue(QStringLiteral("policyVersion")),
              QStringLiteral("0"));

    h.service.reply("GET", syncPath, 200, {{"policyChanged", true}, {"policy", policy}});
    h.run(child.syncAll());
    EXPECT_EQ(child.published().state().policyVersion, 3);
    EXPECT_EQ(child.published().state().scheduleRules.size(), 1);
}

TEST_F(ChildSync, PolicyVersionRules)
{
    const QJsonArray oneRule{QJsonObject{{"id", "r"}, {"startTime", "08:00"}, {"endTime", "09:00"}}};
    struct Case
    {
        const char *name;
        QJsonObject policy;
        qint64 version;
        qsizetype rules;
    };
    // Each case is applied on top of version 7 with one rule; the last two columns are the version
    // and rule count expected afterwards. Version 5 is refused, 7 and 8 replace the rules, and a
    // missing version counts as 0 without being refused as older. One element that is not an
    // object voids the whole rule array.
    const Case cases[] = {
        {"an older version keeps rules and version", {{"policyVersion", 5}, {"scheduleRules", QJsonArray()}}, 7, 1},
        {"the same version replaces the rules", {{"policyVersion", 7}, {"scheduleRules", QJsonArray()}}, 7, 0},
        {"a newer version without rules clears them", {{"policyVersion", 8}}, 8, 0},
        {"no version replaces the rules and sets 0", {{"scheduleRules", oneRule}}, 0, 1},
        {"rules that are not all objects count as none", {{"scheduleRules", QJsonArray{oneRule[0], 1}}}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildController &child = h.make();
        child.applyPolicy({{"policyVersion", 7}, {"scheduleRules", oneRule}});
        const qsizetype taken = h.miruk.policies.size();

        child.applyPolicy(c.policy);

        EXPECT_EQ(child.published().state().policyVersion, c.version);
        EXPECT_EQ(child.published().state().scheduleRules.size(), c.rules);
        // The policy is handed on once per call, even when its version is too old to change the
        // stored rules.
        EXPECT_EQ(h.miruk.policies.size(), taken + 1);
        EXPECT_EQ(ChildStateStore(h.settings, h.paths).load(), child.published().state());
    }
}

TEST_F(ChildSync, ThePolicyCallTakesTheRequestMinutesWhenPositive)
{
    ChildController &child = loaded();
    h.service.reply("GET", policyPath, 200, {{"extraTimeRequestMinutes", 0}});
    EXPECT_TRUE(h.run(child.syncPolicy()));
    // Zero is not a usable length, so the 15 minutes in force stay; 20 replaces them.
    EXPECT_EQ(child.published().extraRequestMinutes(), 15);
    h.service.reply("GET", policyPath, 200, {{"extraTimeRequestMinutes", 20}, {"limitEnabled", true}});
    EXPECT_TRUE(h.run(child.syncPolicy()));
    EXPECT_EQ(child.published().extraRequestMinutes(), 20);
    EXPECT_TRUE(child.published().state().manualLock);
}

// Two refusals only mark the device rejected and keep its credentials; the third drops them,
// clears the mark and returns to pairing. Unlike a removal confirmed by the server, this posts no
// notice.
TEST_F(ChildSync, ThreeUnauthenticatedRepliesUnpairWithoutNotice)
{
    ChildController &child = loaded();
    h.service.reply("POST", heartbeatPath, 401, {{"code", "DEVICE_UNAUTHENTICATED"}});

    h.run(child.sendHeartbeat());
    h.run(child.sendHeartbeat());
    EXPECT_TRUE(child.published().serverRejected());
    EXPECT_TRUE(child.hasCredentials());

    h.run(child.sendHeartbeat());
    EXPECT_FALSE(child.hasCredentials());
    EXPECT_FALSE(child.published().serverRejected());
    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
    EXPECT_TRUE(h.notifier.posted().isEmpty());
}

// Two refusals, an accepted heartbeat and one more refusal would add up to three and unpair if the
// heartbeat did not reset the count. The offline error at the end must not count as a third
// either.
TEST_F(ChildSync, AnAcceptedReplyResetsTheRejections)
{
    ChildController &child = loaded();
    child.noteResponse({401, QStringLiteral("DEVICE_UNAUTHENTICATED"), {}});
    child.noteResponse({401, QStringLiteral("DEVICE_UNAUTHENTICATED"), {}});
    h.run(child.sendHeartbeat());
    EXPECT_FALSE(child.published().serverRejected());

    child.noteResponse({401, QStringLiteral("DEVICE_UNAUTHENTICATED"), {}});
    child.noteResponse({0, QStringLiteral("OFFLINE"), {}});
    EXPECT_TRUE(child.hasCredentials());
}

TEST_F(ChildSync, ARemovedDeviceIsUnpairedAndTheChildIsTold)
{
    struct Case
    {
        int status;
        const char *code;
    };
    // A single reply is enough here, with no counting to three. The code makes the difference: a
    // bare 403 on the combined sync merely leads to the older calls.
    for (const Case c : {Case{410, "DEVICE_REMOVED"}, Case{403, "DEVICE_REVOKED"}}) {
        SCOPED_TRACE(c.code);
        ChildHarness fresh;
        fresh.storePairing();
        ChildController &child = fresh.makeLoaded();
        fresh.service.reply("GET", policyPath, c.status, {{"code", c.code}});

        EXPECT_FALSE(fresh.run(child.syncPolicy()));

        EXPECT_FALSE(child.hasCredentials());
        ASSERT_EQ(fresh.notifier.posted().size(), 1);
        EXPECT_EQ(fresh.notifier.posted()[0].identifier, QStringLiteral("device-removed"));
        EXPECT_EQ(fresh.notifier.posted()[0].title, QStringLiteral("Carmadel"));
        EXPECT_TRUE(
            ChildHarness::logLines(QStringLiteral("DEVICE_REMOVED"))
                .constLast()
                .endsWith(QStringLiteral("máy chủ xác nhận %1 (HTTP %2)").arg(QLatin1String(c.code)).arg(c.status)));
    }
}

TEST_F(ChildSync, PendingRowsAreProcessedInOrderAndBadRowsSkipped)
{
    ChildController &child = loaded();
    // The middle row has no command_id and is passed over alone; c1 and c3 are still run and
    // acknowledged in row order.
    const QJsonArray rows{
        QJsonObject{{"command_id", "c1"}, {"type", "LOCK_APP"}},
        QJsonObject{{"type", "UNLOCK_ALL"}},
        QJsonObject{{"command_id", "c3"}, {"type", "UNLOCK_ALL"}},
    };
    h.service.reply("GET", pendingPath, 200, {{"pendingCommands", rows}});

    EXPECT_TRUE(h.run(child.pollPending()));

    const QList<RecordedRequest> acks = h.requests(QStringLiteral("api/v1/commands/ack"));
    ASSERT_EQ(acks.size(), 2);
    EXPECT_EQ(acks[0].json()["commandId"], "c1");
    EXPECT_EQ(acks[1].json()["commandId"], "c3");
    EXPECT_TRUE(child.published().state().paused);
    EXPECT_EQ(h.requests(pendingPath).constLast().query.queryItemValue(QStringLiteral("deviceId")),
              QStringLiteral("dev_mac_test"));
}

TEST_F(ChildSync, PendingCommandsThatAreNotAllObjectsAreIgnored)
{
    ChildController &child = loaded();
    h.service.reply("GET", syncPath, 200,
                    {{"pendingCommands", QJsonArray{QJsonObject{{"command_id", "c1"}, {"type", "LOCK_APP"}}, 1}}});
    h.run(child.syncAll());
    // A number among the rows voids the whole list, so even the well-formed c1 is not run. The two
    // acks found under this same path in the test above show that an empty result here is not a
    // misspelt path.
    EXPECT_TRUE(h.requests(QStringLiteral("api/v1/commands/ack")).isEmpty());
}
