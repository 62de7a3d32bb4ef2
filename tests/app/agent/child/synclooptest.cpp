// The sync loop on its own: its timers and the network monitor reach its
// hooks, in virtual time. Without a realtime URL its link waits and makes no
// connection, so the loop's own moments are all that is counted.
#include "Child/syncloop.h"

#include "Platform/fake/fakenetworkmonitor.h"
#include "Platform/fake/virtualtime.h"

#include <gtest/gtest.h>

namespace {

struct SyncLoopRig
{
    Platform::VirtualTime time;
    Platform::FakeNetworkMonitor network;
    int heartbeats = 0;
    int policies = 0;
    int fallbacks = 0;
    int networkBacks = 0;
    SyncLoop loop{time,
                  time,
                  network,
                  {
                      .realtimeURL = [] { return std::optional<QUrl>(); },
                      .onMessage = [](const QJsonObject &) {},
                      .onStatus = [](RealtimeClient::Status) {},
                      .onAuthRejected = [] {},
                      .onNetworkBack = [this] { ++networkBacks; },
                      .heartbeatDue = [this] { ++heartbeats; },
                      .policyDue = [this] { ++policies; },
                      .fallbackDue = [this] { ++fallbacks; },
                  }};
};

} // namespace

TEST(SyncLoop, EachMomentCallsItsHookUntilTheLoopStops)
{
    SyncLoopRig rig;
    rig.loop.start();
    rig.time.advance(900);
    EXPECT_EQ(rig.heartbeats, 15);
    EXPECT_EQ(rig.policies, 1);
    EXPECT_EQ(rig.fallbacks, 0);

    // Each report that the link is down keeps the one fallback running.
    rig.loop.linkDown();
    rig.time.advance(45);
    rig.loop.linkDown();
    rig.time.advance(15);
    EXPECT_EQ(rig.fallbacks, 2);
    rig.loop.linkUp();
    rig.time.advance(60);
    EXPECT_EQ(rig.fallbacks, 2);
    EXPECT_EQ(rig.heartbeats, 17);

    // Starting again replaces the timers, the fallback's too.
    rig.loop.linkDown();
    rig.loop.start();
    rig.time.advance(60);
    EXPECT_EQ(rig.heartbeats, 18);
    EXPECT_EQ(rig.fallbacks, 2);

    rig.loop.linkDown();
    rig.loop.stop();
    EXPECT_FALSE(rig.loop.isRunning());
    EXPECT_EQ(rig.time.activeTimerCount(), 0);
    rig.time.advance(1000);
    EXPECT_EQ(rig.heartbeats, 18);
    EXPECT_EQ(rig.policies, 1);
    EXPECT_EQ(rig.fallbacks, 2);
}

TEST(SyncLoop, TheNetworkComingBackReachesOnlyARunningLoop)
{
    SyncLoopRig rig;
    const auto dropAndRestore = [&] {
        rig.network.setUsable(false);
        Platform::VirtualTime::settle();
        rig.network.setUsable(true);
        Platform::VirtualTime::settle();
    };
    dropAndRestore();
    EXPECT_EQ(rig.networkBacks, 0);

    rig.loop.start();
    Platform::VirtualTime::settle();
    dropAndRestore();
    EXPECT_EQ(rig.networkBacks, 1);

    // The link starts from the network as it is when the loop starts.
    rig.loop.stop();
    rig.network.setUsable(false);
    rig.loop.start();
    Platform::VirtualTime::settle();
    rig.network.setUsable(true);
    Platform::VirtualTime::settle();
    EXPECT_EQ(rig.networkBacks, 2);

    rig.loop.stop();
    dropAndRestore();
    EXPECT_EQ(rig.networkBacks, 2);
}
