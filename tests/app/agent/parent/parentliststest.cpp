/*
 * Checks how the parent console fills its device, command history and extra-time request lists,
 * and what becomes of them when a reply is malformed, fails or comes too late. Each test scripts
 * replies on the harness's fake service, runs the matching load and reads back the controller's
 * list, banner or posted notifications. A scripted reply stays in force for its path until the
 * test replaces it, so a repeated load sees the same data. The request list also drives
 * notifications, because each load is compared with the list held before it.
 */
#include "parentharness.h"

#include <gtest/gtest.h>

namespace {

const QString devicesPath = QStringLiteral("api/v1/devices");
const QString historyPath = QStringLiteral("api/v1/commands/history");
const QString requestsPath = QStringLiteral("api/v1/family/extra-time");

// Keeps the list's order, so comparing the result checks the sorting as well as which devices are
// there.
QStringList ids(const QList<FamilyDevice> &devices)
{
    QStringList list;
    for (const FamilyDevice &device : devices)
        list << device.id;
    return list;
}

// Repeated identifiers stay in the result, so a notification posted twice shows up as two entries.
QStringList identifiers(const QList<Platform::FakeNotifier::Posted> &posted)
{
    QStringList list;
    for (const auto &notification : posted)
        list << notification.identifier;
    return list;
}

} // namespace

TEST(ParentLists, ThisComputerComesFirstAndUnusableEntriesAreDropped)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    // Four entries go in and three come out: the one without a device_id is dropped. This computer
    // stands last in the reply but first in the list, while dev_a and dev_b keep their order
    // behind it.
    harness.service.reply("GET", devicesPath, 200, jsonObject(R"({"devices":[
        {"device_id":"dev_a","device_name":"Bo"},{"device_name":"no id"},{"device_id":"dev_b"},
        {"device_id":"dev_mac_me","device_name":"Mac of Mom"}]})"));
    harness.run(parent.loadDevices());
    EXPECT_EQ(ids(parent.devices()),
              (QStringList{QStringLiteral("dev_mac_me"), QStringLiteral("dev_a"), QStringLiteral("dev_b")}));
    EXPECT_EQ(parent.devices().first().receivedAt, harness.time.now());
    EXPECT_EQ(parent.deviceName(QStringLiteral("dev_a")), QStringLiteral("Bo"));
    EXPECT_EQ(parent.deviceName(QStringLiteral("dev_x")), QStringLiteral("Device"));

    // The entry with only a type has no command_id and is dropped; c2 and c1 stay in the order of
    // the reply.
    harness.service.reply("GET", historyPath, 200, jsonObject(R"({"commands":[
        {"command_id":"c2","type":"LOCK_APP","state":"APPLIED","target_device_id":"dev_a"},{"type":"X"},
        {"command_id":"c1","type":"UNLOCK_ALL","state":"FAILED"}]})"));
    harness.run(parent.loadHistory());
    ASSERT_EQ(parent.history().size(), 2);
    EXPECT_EQ(parent.history()[0].id, QStringLiteral("c2"));
    EXPECT_EQ(parent.history()[1].state, QStringLiteral("FAILED"));
    // The sign-in's reload asked for the history too, so the last request is the one to look at.
    EXPECT_EQ(harness.service.requests(historyPath).constLast().query.queryItemValue(QStringLiteral("limit")),
              QStringLiteral("50"));

    // A reply without its list, or with something else there, empties it.
    harness.service.reply("GET", historyPath, 200, jsonObject(R"({"commands":[1,{"command_id":"c3"}]})"));
    // The valid c3 goes as well: one element that is not an object voids the whole list, whereas
    // an object without its id is dropped alone.
    harness.run(parent.loadHistory());
    EXPECT_TRUE(parent.history().isEmpty());
    harness.service.reply("GET", devicesPath, 200, jsonObject("{}"));
    harness.run(parent.loadDevices());
    EXPECT_TRUE(parent.devices().isEmpty());
}

TEST(ParentLists, FailedLoadsKeepTheListsAndOnlyNoReplySaysOffline)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    // One device must be in the list first, or a kept list would look the same as an emptied one.
    harness.service.reply("GET", devicesPath, 200, jsonObject(R"({"devices":[{"device_id":"dev_a"}]})"));
    harness.run(parent.loadDevices());

    // A status of 500 is still a reply, so the console does not count as offline.
    harness.service.reply("GET", devicesPath, FakeReply::error(500, QStringLiteral("INTERNAL")));
    harness.run(parent.loadDevices());
    EXPECT_FALSE(parent.banner());
    EXPECT_EQ(parent.devices().size(), 1);

    harness.service.reply("GET", devicesPath, FakeReply::dropConnection());
    harness.run(parent.loadDevices());
    EXPECT_EQ(parent.banner(), QStringLiteral("Offline. Information may be out of date."));
    EXPECT_EQ(parent.devices().size(), 1);
}

TEST(ParentLists, EachNewRequestIsNotifiedOnce)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    int statusRefreshes = 0;
    QObject::connect(&parent, &ParentController::statusNeedsRefresh, [&statusRefreshes] { ++statusRefreshes; });
    // Forgets what was posted during sign-in, so the positions and sizes below count from zero.
    harness.notifier.clear();

    // Both key spellings are read, camel case in r1 and snake case in r2. The device name reaches
    // the notification with its markup unchanged, and r2, which names no device, gets "Child's
    // device" instead.
    harness.service.reply("GET", requestsPath, 200, jsonObject(R"({"requests":[
        {"requestId":"r1","deviceId":"dev_a","deviceName":"<b>Bo</b>","requestedMinutes":20},
        {"request_id":"r2","device_id":"dev_b","requested_minutes":15},{"deviceId":"no id"}]})"));
    harness.run(parent.loadRequests());
    ASSERT_EQ(parent.requests().size(), 2);
    EXPECT_EQ(harness.notifier.posted(),
              (QList<Platform::FakeNotifier::Posted>{
                  {QStringLiteral("xtr-r1"), QStringLiteral("Your child asked for more time"),
                   QStringLiteral("<b>Bo</b> asked for 20 more min")},
                  {QStringLiteral("xtr-r2"), QStringLiteral("Your child asked for more time"),
                   QStringLiteral("Child's device asked for 15 more min")}}));
    EXPECT_EQ(statusRefreshes, 1);

    // The same reply again: r1 and r2 are already in the list, so the count of notifications stays
    // at two.
    harness.run(parent.loadRequests());
    EXPECT_EQ(harness.notifier.posted().size(), 2);

    // Answered elsewhere: it leaves silently; when it comes back it is new.
    harness.service.reply("GET", requestsPath, 200, jsonObject(R"({"requests":[{"requestId":"r2"}]})"));
    harness.run(parent.loadRequests());
    EXPECT_EQ(parent.requests().size(), 1);
    harness.service.reply("GET", requestsPath, 200,
                          jsonObject(R"({"requests":[{"requestId":"r1"},{"requestId":"r1"}]})"));
    harness.run(parent.loadRequests());
    // mid(2) skips the first two notifications. The previous list held just r2, so both r1 entries
    // are new; entries within one reply are not checked against each other, and each posts its
    // own.
    EXPECT_EQ(identifiers(harness.notifier.posted()).mid(2),
              (QStringList{QStringLiteral("xtr-r1"), QStringLiteral("xtr-r1")}));

    // A failed load notifies nothing and keeps the list.
    harness.service.reply("GET", requestsPath, FakeReply::error(503, QString()));
    harness.run(parent.loadRequests());
    EXPECT_EQ(parent.requests().size(), 2);
    // Five loads ran and four of them got a list, which fits one signal for each successful load,
    // however many requests it brought.
    EXPECT_EQ(statusRefreshes, 4);
}

TEST(ParentLists, RepliesThatArriveAfterSignOutAreDropped)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    // A held reply lets the request reach the service but keeps the answer back, so the sign-out
    // can fall between the two.
    harness.service.reply("GET", devicesPath,
                          FakeReply::json(200, jsonObject(R"({"devices":[{"device_id":"dev_a"}]})")).held());
    harness.service.reply("GET", requestsPath,
                          FakeReply::json(200, jsonObject(R"({"requests":[{"requestId":"r9"}]})")).held());
    harness.notifier.clear();
    bool devicesDone = false;
    bool requestsDone = false;
    // The task and the flag are parameters rather than captures, because a coroutine's frame keeps
    // its parameters while captures would die with this temporary lambda. The flag is a reference
    // and must outlive the task.
    [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }(parent.loadDevices(), devicesDone);
    [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }(parent.loadRequests(), requestsDone);
    // Signing out before both requests have arrived would leave no late reply to test.
    harness.waitUntil([&] { return harness.service.heldCount() == 2; }, "both loads held");
    parent.logout();
    while (harness.service.releaseHeld()) {}
    // The lists were empty before as well, so the checks below mean something only once both loads
    // have run to their end.
    harness.waitUntil([&] { return devicesDone && requestsDone; }, "loads ended");
    EXPECT_TRUE(parent.devices().isEmpty());
    EXPECT_TRUE(parent.requests().isEmpty());
    EXPECT_TRUE(harness.notifier.posted().isEmpty());
}
