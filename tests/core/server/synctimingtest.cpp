#include "server/appinfo.h"
#include "server/serversyncrules.h"
#include "server/synccadence.h"

#include "base/buildconfig.h"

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
    const std::pair<qint64, qint64> intervals[] = {{0, 3}, {59, 3}, {60, 5}, {299, 5}, {300, 10}, {100000, 10}};
    for (const auto &[waited, interval] : intervals)
        EXPECT_EQ(SyncCadence::pairingPollInterval(waited), interval) << waited;

    EXPECT_TRUE(SyncCadence::shouldPollPairing(3, 0));
    EXPECT_FALSE(SyncCadence::shouldPollPairing(2, 0));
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
    EXPECT_FALSE(ServerSyncRules::shouldFetchPolicy(std::nullopt, 5));
    EXPECT_FALSE(ServerSyncRules::shouldFetchPolicy(5, 5));
    EXPECT_TRUE(ServerSyncRules::shouldFetchPolicy(6, 5));
    EXPECT_TRUE(ServerSyncRules::shouldFetchPolicy(4, 5));
}
