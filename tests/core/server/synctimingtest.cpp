/*
 * Pins down the timing and decision rules of server sync as pure functions: fixed inputs go in and
 * exact answers are expected, with no server or clock involved. The cadence tests give refresh
 * intervals and scopes, and the rules tests give yes-or-no decisions. One function,
 * reconcileLimit, also rewrites the state it is handed, so its test compares both the return value
 * and the whole state.
 */
#include "server/appinfo.h"
#include "server/serversyncrules.h"
#include "server/synccadence.h"

#include "base/buildconfig.h"
#include "rules/childstate.h"

#include <gtest/gtest.h>

TEST(AppInfo, VersionAndBuildComeFromTheBuild)
{
    EXPECT_EQ(AppInfo::version(), QString::fromUtf8(BuildConfig::version));
    EXPECT_EQ(AppInfo::build(), QString::fromUtf8(BuildConfig::buildNumber));
    EXPECT_FALSE(AppInfo::version().isEmpty());
}

TEST(SyncCadence, ParentRefreshTable)
{
    using SyncCadence::Refresh;
    using SyncCadence::Scope;
    EXPECT_EQ(SyncCadence::parentRefresh(true, true), (Refresh{30, Scope::devicesOnly}));
    EXPECT_EQ(SyncCadence::parentRefresh(true, false), (Refresh{20, Scope::full}));
    EXPECT_EQ(SyncCadence::parentRefresh(false, true), (Refresh{900, Scope::requestsOnly}));
    EXPECT_EQ(SyncCadence::parentRefresh(false, false), (Refresh{300, Scope::requestsOnly}));
}

TEST(SyncCadence, PairingPollSlowsDownWithTheWait)
{
    // Each step is checked on both sides of its edge: a wait of 59 still gives 3, 60 gives 5, 299
    // still gives 5 and 300 gives 10.
    const std::pair<qint64, qint64> intervals[] = {{0, 3}, {59, 3}, {60, 5}, {299, 5}, {300, 10}, {100000, 10}};
    for (const auto &[waited, interval] : intervals)
        EXPECT_EQ(SyncCadence::pairingPollInterval(waited), interval) << waited;

    EXPECT_TRUE(SyncCadence::shouldPollPairing(3, 0));
    EXPECT_FALSE(SyncCadence::shouldPollPairing(2, 0));
    // The interval follows the current wait, not the moment of the last poll: at 61 the interval
    // is already 5 and 61 - 57 = 4 is too early, though 57 itself lies in the 3 range.
    EXPECT_FALSE(SyncCadence::shouldPollPairing(61, 57));
    EXPECT_TRUE(SyncCadence::shouldPollPairing(62, 57));
    EXPECT_TRUE(SyncCadence::shouldPollPairing(310, 300));
    EXPECT_FALSE(SyncCadence::shouldPollPairing(309, 300));
}

TEST(ServerSyncRules, LegacyFallbackOnlyForRefusalsAndMissingEndpoint)
{
    for (int status : {401, 403, 404})
        EXPECT_TRUE(ServerSyncRules::shouldTryLegacy(status)) << status;
    for (int status : {0, 200, 400, 410, 500})
        EXPECT_FALSE(ServerSyncRules::shouldTryLegacy(status)) << status;
}

TEST(ServerSyncRules, PolicyFetchOnAnyChangedVersion)
{
    // A missing server version asks for no fetch. A lower one does, because the test is for
    // difference and not for being newer.
    EXPECT_FALSE(ServerSyncRules::shouldFetchPolicy(std::nullopt, 5));
    EXPECT_FALSE(ServerSyncRules::shouldFetchPolicy(5, 5));
    EXPECT_TRUE(ServerSyncRules::shouldFetchPolicy(6, 5));
    EXPECT_TRUE(ServerSyncRules::shouldFetchPolicy(4, 5));
}

TEST(ServerSyncRules, LimitSwitchReachesTheStateOnlyWhenItChanges)
{
    struct Case
    {
        std::optional<bool> last;
        bool paused;
        bool manualLock;
        std::optional<bool> server;
        bool changed;
        bool pausedAfter;
        bool manualLockAfter;
    };
    const Case cases[] = {
        {std::nullopt, true, true, std::nullopt, false, true, true}, // nothing said
        {std::nullopt, true, true, false, true, true, false},        // off keeps a pause
        {std::nullopt, true, false, true, true, false, true},        // on lifts a pause
        {false, false, false, true, true, false, true},
        {true, false, false, true, false, false, false}, // seen before: a local unlock stands
        {false, false, true, false, false, false, true},
    };
    for (const Case &c : cases) {
        ChildState state;
        state.lastServerLimit = c.last;
        state.paused = c.paused;
        state.manualLock = c.manualLock;
        state.parentLock = true;
        state.tempAllowedUntil = Date(1000);
        // Copied after parentLock and tempAllowedUntil are set, so the final comparison also
        // expects reconcileLimit to leave those two as they were.
        ChildState expected = state;
        expected.paused = c.pausedAfter;
        expected.manualLock = c.manualLockAfter;
        // The server's value is remembered only on a change.
        if (c.changed)
            expected.lastServerLimit = c.server;

        EXPECT_EQ(ServerSyncRules::reconcileLimit(state, c.server), c.changed);
        EXPECT_EQ(state, expected);
    }
}
