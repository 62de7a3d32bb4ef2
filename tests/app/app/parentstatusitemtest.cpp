/*
 * Loads devices and one waiting request into a signed-in console and checks the snapshot read from
 * it.
 */
#include "App/parentstatusitem.h"

#include "app/agent/parent/parentharness.h"

#include <gtest/gtest.h>

TEST(ParentStatusItem, ReadsTheWaitingRequestsAndTheDevicesInTheConsolesOrder)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    // Bo's entry leaves out liveOnline and lockState, which must come out as false and as no
    // value.
    harness.service.reply("GET", u"api/v1/devices"_qs, 200, jsonObject(R"({"devices":[
        {"device_id":"dev_a","device_name":"Tom & Jerry","liveOnline":true,"lockState":"LOCKED"},
        {"device_id":"dev_b","device_name":"Bo"}]})"));
    harness.run(parent.loadDevices());
    harness.service.reply("GET", u"api/v1/family/extra-time"_qs, 200,
                          jsonObject(R"({"requests":[{"requestId":"r1","deviceId":"dev_a","requestedMinutes":20}]})"));
    harness.run(parent.loadRequests());

    StatusMenuSnapshot snapshot;
    // A leftover entry shows that read replaces the list: two devices must remain, not three.
    snapshot.devices = {{u"stale"_qs, true, std::nullopt}};
    ParentStatusItem::read(parent, snapshot);
    EXPECT_EQ(snapshot.requestCount, 1);
    EXPECT_EQ(
        snapshot.devices,
        (QList<StatusMenuSnapshot::Device>{{u"Tom & Jerry"_qs, true, u"LOCKED"_qs}, {u"Bo"_qs, false, std::nullopt}}));
}
