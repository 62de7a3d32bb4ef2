/*
 * Checks when the console reloads its lists by itself, be it on a polling tick, on being shown or
 * activated, after realtime messages or on start, and how the realtime link can end or renew the
 * session. Most tests note the service's request counts first and compare the difference
 * afterwards, which leaves out the requests made by sign-in. Time is virtual and advanced by the
 * test, but requests travel over loopback, so a test waits for a request or lets the console
 * settle before it reads the counts.
 */
#include "parentharness.h"

#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

const QString devicesPath = QStringLiteral("api/v1/devices");
const QString historyPath = QStringLiteral("api/v1/commands/history");
const QString requestsPath = QStringLiteral("api/v1/family/extra-time");

// Holds either the totals of GET requests for the three lists or the difference between two such
// totals.
struct Loads
{
    int devices = 0;
    int history = 0;
    int requests = 0;
    bool operator==(const Loads &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Loads.
// Without it a failed comparison would print the struct as raw bytes.
void PrintTo(const Loads &loads, std::ostream *out)
{
    *out << "{devices " << loads.devices << ", history " << loads.history << ", requests " << loads.requests << "}";
}

Loads loads(const FakeFamilyService &service)
{
    return {service.count("GET", devicesPath), service.count("GET", historyPath), service.count("GET", requestsPath)};
}

Loads operator-(const Loads &a, const Loads &b)
{
    return {a.devices - b.devices, a.history - b.history, a.requests - b.requests};
}

} // namespace

TEST(ParentLiveSync, PollingFollowsVisibilityAndTheLink)
{
    struct Case
    {
        bool visible;
        bool link;
        double interval;
        Loads tick;
    };
    // While visible, the console polls all three lists every 20 seconds; with the link up it skips
    // the history and takes 30. Hidden, it asks just for the requests, every 300 seconds, or 900
    // with the link.
    const Case cases[] = {
        {true, false, 20, {1, 1, 1}},
        {true, true, 30, {1, 0, 1}},
        {false, false, 300, {0, 0, 1}},
        {false, true, 900, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn(c.link);
        if (c.visible) {
            // Showing the console causes a reload of its own. Waiting for it here keeps it out of
            // the counts taken as the start below.
            const int before = harness.service.count("GET", requestsPath);
            parent.setUIVisible(true);
            harness.waitForCount("GET", requestsPath, before + 1);
        }
        // With the link up, time has to move in steps so that the keep-alive gets through; the
        // check of the connection at the end of the case relies on it.
        const auto advance = [&](double seconds) {
            if (c.link)
                harness.advanceWithLink(seconds);
            else
                harness.time.advance(seconds);
            harness.settle();
        };
        const Loads start = loads(harness.service);
        // Stops one second short to prove the interval: in the first case 19 seconds bring no
        // request and the 20th brings one for each list.
        advance(c.interval - 1);
        EXPECT_EQ(loads(harness.service) - start, Loads{}) << c.interval;
        advance(1);
        // The request list is part of the tick in all four cases, so waiting for this one path
        // suits each of them.
        harness.waitForCount("GET", requestsPath, start.requests + c.tick.requests);
        EXPECT_EQ(loads(harness.service) - start, c.tick) << c.interval;
        EXPECT_EQ(parent.connection() == RealtimeClient::Status::connected, c.link);
    }
}

TEST(ParentLiveSync, TheDisplayClockRunsOnlyWhileVisible)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    const Loads start = loads(harness.service);
    parent.setUIVisible(true);
    harness.waitForCount("GET", requestsPath, start.requests + 1);
    EXPECT_EQ(parent.now(), harness.time.now());
    harness.time.advance(1);
    EXPECT_EQ(parent.now(), harness.time.now());

    // Shown again: the clock restarts, but nothing reloads.
    parent.setUIVisible(true);
    harness.settle();
    // The single reload counted here is the one from the first time the console was shown.
    EXPECT_EQ(loads(harness.service) - start, (Loads{1, 1, 1}));

    parent.setUIVisible(false);
    const Date hiddenAt = parent.now();
    // Three seconds pass, yet now() stays at the moment of hiding, because the display clock no
    // longer follows the time source.
    harness.time.advance(3);
    EXPECT_EQ(parent.now(), hiddenAt);
}

TEST(ParentLiveSync, BecomingActiveReloadsAtMostEveryFiveSeconds)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    const Loads start = loads(harness.service);
    parent.applicationBecameActive();
    harness.waitForCount("GET", requestsPath, start.requests + 1);
    harness.time.advance(3);
    parent.applicationBecameActive();
    harness.settle();
    EXPECT_EQ(loads(harness.service) - start, (Loads{1, 1, 1}));
    // Makes five seconds since the first reload. The call turned down at three seconds did not
    // restart the wait, or this one, just two seconds later, would be turned down too.
    harness.time.advance(2);
    parent.applicationBecameActive();
    harness.waitForCount("GET", requestsPath, start.requests + 2);

    parent.pauseSync();
    // Ten seconds are well past the five-second limit, so it is the pause that holds the reload
    // back.
    harness.time.advance(10);
    parent.applicationBecameActive();
    harness.settle();
    EXPECT_EQ(loads(harness.service) - start, (Loads{2, 2, 2}));
}

TEST(ParentLiveSync, ABurstOfMessagesGivesOneReload)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn(true);
    // A pushed message crosses loopback, so its arrival shows only in the timer it starts. The
    // lower bound tells a restarted delay from the earlier one: after 0.1 seconds the old timer
    // would have about 0.3 left, below 0.39. The tiny margin on the upper bound absorbs
    // floating-point error.
    const auto debouncePending = [&](double atLeast) {
        harness.waitUntil(
            [&] {
                const auto due = harness.time.nextDue();
                return due && *due <= ParentController::realtimeReloadDelay + 1e-6 && *due >= atLeast;
            },
            "reload planned");
    };
    const Loads start = loads(harness.service);
    harness.service.push(QJsonObject{{QStringLiteral("type"), QStringLiteral("COMMAND_UPDATED")}});
    debouncePending(0.39);
    harness.time.advance(0.1);
    // Without a reason this type is treated like any other message: it plans a reload and the
    // console stays signed in.
    harness.service.push(QJsonObject{{QStringLiteral("type"), QStringLiteral("SESSION_REVOKED")}});
    debouncePending(0.39);
    harness.time.advance(0.1);
    harness.service.push(QJsonObject{{QStringLiteral("type"), QStringLiteral("DEVICE_STATUS")}});
    debouncePending(0.39);
    // Each message restarts the delay, so it runs from the third one, 0.2 seconds after the first.
    // Another 0.39 seconds bring nothing, and the last 0.01 brings the reload.
    harness.time.advance(0.39);
    harness.settle();
    EXPECT_EQ(loads(harness.service) - start, Loads{});
    harness.time.advance(0.01);
    harness.waitForCount("GET", requestsPath, start.requests + 1);
    // Lets a possible second reload reach the service, so that the comparison would catch it.
    harness.settle();
    EXPECT_EQ(loads(harness.service) - start, (Loads{1, 1, 1}));
    EXPECT_TRUE(parent.signedIn());
}

TEST(ParentLiveSync, ASignInElsewhereSignsOut)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn(true);
    // The reason is what ends the session here.
    harness.service.push(QJsonObject{{QStringLiteral("type"), QStringLiteral("SESSION_REVOKED")},
                                     {QStringLiteral("reason"), QStringLiteral("REPLACED_BY_NEW_LOGIN")}});
    harness.waitUntil([&] { return !parent.hasSession(); }, "signed out");
    EXPECT_FALSE(parent.signedIn());
    EXPECT_EQ(parent.banner(), QStringLiteral("This account was signed in on another device."));
    EXPECT_EQ(parent.connection(), RealtimeClient::Status::disconnected);
    harness.waitForCount("POST", QStringLiteral("api/v1/auth/logout"), 1);
}

TEST(ParentLiveSync, ARefusedLinkRenewsTheToken)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn(true);
    // Scripted before the link drops, because the renewal starts without a further call from the
    // test.
    harness.service.reply("POST", QStringLiteral("api/v1/auth/refresh"), 200,
                          jsonObject(R"({"tokens":{"accessToken":"a2","refreshToken":"r2"}})"));
    // Refusing has to come before closing, or the console could reconnect with its old token and
    // never need a new one.
    harness.service.refuseUpgrades(401);
    harness.service.closeClients();
    harness.waitUntil([&] { return parent.connection() != RealtimeClient::Status::connected; }, "link dropped");
    // Reconnecting waits on virtual time, so the clock moves a second at a time until the renewal
    // is asked for. The limit of ten steps ends the loop if it never is, and the wait after it
    // then fails.
    for (int step = 0; step < 10 && harness.service.count("POST", QStringLiteral("api/v1/auth/refresh")) == 0; ++step)
        harness.advanceWithLink(1);
    harness.waitForCount("POST", QStringLiteral("api/v1/auth/refresh"), 1);
    // The count rises when the request arrives; the new token is there only after the reply has
    // been handled.
    harness.waitUntil([&] { return parent.accessToken() == QStringLiteral("a2"); }, "token renewed");
    EXPECT_TRUE(parent.signedIn());
}

TEST(ParentLiveSync, ARestoredSessionGoesLiveOnStartOnce)
{
    ParentHarness harness;
    // Lays out what a remembered session leaves behind: the family in the settings and both tokens
    // in the secure store.
    harness.settings.setBoolean(SettingsKeys::rememberSession, true);
    harness.settings.setString(SettingsKeys::parentFamilyName, QStringLiteral("Tran"));
    harness.settings.setString(SettingsKeys::parentFamilyId, QStringLiteral("fam_9"));
    harness.secureStore.setStored(SettingsKeys::accessTokenAccount, QStringLiteral("a0"));
    harness.secureStore.setStored(SettingsKeys::refreshTokenAccount, QStringLiteral("r0"));
    const QString familyPath = QStringLiteral("api/v1/family");
    // The family reply lacks its name: the name becomes empty, the id stays.
    harness.service.reply("GET", familyPath, 200, jsonObject(R"({"family":{"familyName":7}})"));
    ParentController &parent = harness.make();
    // Restoring reads the stored values but does not go live; signedIn() stays false until
    // start().
    parent.restoreSessionOnLaunch();
    EXPECT_FALSE(parent.signedIn());
    EXPECT_EQ(parent.familyName(), QStringLiteral("Tran"));

    parent.start();
    EXPECT_TRUE(parent.signedIn());
    parent.start();
    harness.waitForCount("GET", requestsPath, 1);
    harness.settle();
    // The second start() found the console already live and fetched nothing more.
    EXPECT_EQ(harness.service.count("GET", familyPath), 1);
    EXPECT_EQ(harness.countWithToken(familyPath, QStringLiteral("a0")), 1);
    EXPECT_EQ(parent.familyName(), QString());
    EXPECT_EQ(parent.familyId(), QStringLiteral("fam_9"));
    // The emptied name is written to the settings too, so the old one does not return at the next
    // launch.
    EXPECT_EQ(harness.settings.string(SettingsKeys::parentFamilyName), QString());

    // Paused and started again: a fresh family fetch and reload.
    parent.pauseSync();
    EXPECT_FALSE(parent.signedIn());
    // Pausing keeps the session, which is why start() can go live again without a new sign-in.
    EXPECT_TRUE(parent.hasSession());
    parent.start();
    harness.waitForCount("GET", requestsPath, 2);
    harness.waitForCount("GET", familyPath, 2);
}
