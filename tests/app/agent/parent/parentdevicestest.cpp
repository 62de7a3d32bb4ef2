/*
 * Checks how the parent console renames, removes and pairs devices and enrols the computer it runs
 * on. Each test works on a signed-in controller with a scripted service and reads back the paths
 * and bodies that reached it. Errors take two routes: pairing and removal put them in the banner,
 * while self-enrolment hands them to its caller. Signing in and some of the calls load lists of
 * their own, so tests count from a baseline or filter those requests out.
 */
#include "parentharness.h"

#include "texts/mactext.h"

#include <gtest/gtest.h>

namespace {

const QString verify = QStringLiteral("api/v1/devices/pair/verify");
const QString confirm = QStringLiteral("api/v1/devices/pair/confirm");
const QString enroll = QStringLiteral("api/v1/devices/self-enroll");
const QString devicesPath = QStringLiteral("api/v1/devices");

} // namespace

// The name is trimmed before it is cut to 60 visible characters; the other way round, the two
// leading blanks would use up two of the places.
TEST(ParentDevices, RenameTrimsAndCutsAtWholeCharacters)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    harness.service.reply("PUT", QStringLiteral("api/v1/devices/dev_a"), 200);
    // Three emoji held together by two zero-width joiners: one visible character, but 8 UTF-16
    // units (3 x 2 + 2). A cut by QString length could split it.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // 60 visible characters in 67 UTF-16 units. With bcd behind it the trimmed name has 63, so
    // exactly those three letters go.
    const QString saved = QString(59, u'a') + family;

    harness.run(parent.renameDevice(QStringLiteral("dev_a"), QStringLiteral("  ") + saved + QStringLiteral("bcd \n")));
    EXPECT_EQ(harness.service.requests(QStringLiteral("api/v1/devices/dev_a")).constFirst().json(),
              (QJsonObject{{QStringLiteral("deviceName"), saved}}));
    EXPECT_EQ(parent.banner(), QStringLiteral("Device renamed to ") + saved + u'.');

    // Blanks only, or an id that is no path segment: nothing at all.
    const qsizetype sent = harness.service.requests().size();
    harness.run(parent.renameDevice(QStringLiteral("dev_a"), QStringLiteral(" \n ")));
    // Percent-encoding cannot help with this id, because an encoded dot means the same as a plain
    // one in a URL path.
    harness.run(parent.renameDevice(QStringLiteral(".."), QStringLiteral("Bo")));
    // An empty id would leave the path of the device collection itself.
    harness.run(parent.deleteDevice(QString()));
    EXPECT_EQ(harness.service.requests().size(), sent);
}

// Whatever characters an id holds, it must travel as exactly one path segment, so it has to be
// encoded before it is joined to the endpoint.
TEST(ParentDevices, AServerIdNeverChangesTheEndpointReached)
{
    // Unencoded, the first id would lead from the sessions path to api/v1/auth/logout, a slash
    // would add a segment, and ? or # would end the path early. %2e%2e has to go out as
    // %252e%252e, so that one decoding gives back the id and not two dots.
    for (const QString &id : {QStringLiteral("../../auth/logout"), QStringLiteral("x/y"), QStringLiteral("a?b=1"),
                              QStringLiteral("c#d"), QStringLiteral("%2e%2e"), QStringLiteral("50%")}) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        const qsizetype before = harness.service.requests().size();
        harness.run(parent.renameDevice(id, QStringLiteral("Bo")));
        harness.run(parent.deleteDevice(id));
        harness.run(parent.loadApps(id));
        // The outcome is dropped, since all that counts here is where the request landed.
        harness.attempt(parent.revoke(id, std::nullopt));
        // Where each request landed, decoded once as the service reads it;
        // the reloads that follow are left out.
        const QStringList reloads{QStringLiteral("/api/v1/devices"), QStringLiteral("/api/v1/commands/history"),
                                  QStringLiteral("/api/v1/family/extra-time")};
        QStringList reached;
        // The separator tells segments from slashes inside them: the id x/y must read "devices |
        // x/y", while an unencoded one would show as "devices | x | y".
        for (const RecordedRequest &request : harness.service.requests().mid(before)) {
            if (!reloads.contains(request.path))
                reached << QString::fromLatin1(request.method) + u' ' + request.segments().join(QStringLiteral(" | "));
        }
        EXPECT_EQ(reached,
                  (QStringList{QStringLiteral("PUT api | v1 | devices | ") + id,
                               QStringLiteral("DELETE api | v1 | devices | ") + id,
                               QStringLiteral("GET api | v1 | devices | ") + id + QStringLiteral(" | apps"),
                               QStringLiteral("DELETE api | v1 | auth | sessions | ") + id}))
            << qPrintable(id);
        EXPECT_EQ(harness.service.count("POST", QStringLiteral("api/v1/auth/logout")), 0);
    }
}

TEST(ParentDevices, RemovalNamesTheDeviceAsListedBefore)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    harness.service.reply("GET", devicesPath, 200,
                          jsonObject(R"({"devices":[{"device_id":"dev_a","device_name":"Bo"}]})"));
    harness.run(parent.loadDevices());
    // Replaces the list for the reload after the delete. The controller still holds Bo from the
    // load above, and the banner has to take the name from there.
    harness.service.reply("GET", devicesPath, 200, jsonObject(R"({"devices":[]})"));
    harness.service.reply("DELETE", QStringLiteral("api/v1/devices/dev_a"), 200);
    harness.run(parent.deleteDevice(QStringLiteral("dev_a")));
    EXPECT_EQ(parent.banner(), QStringLiteral("Removed Bo from the family."));
    EXPECT_TRUE(parent.devices().isEmpty());

    harness.service.reply("DELETE", QStringLiteral("api/v1/devices/dev_z"),
                          FakeReply::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Không thấy")));
    harness.run(parent.deleteDevice(QStringLiteral("dev_z")));
    EXPECT_EQ(parent.banner(), QStringLiteral("Không thấy"));
}

// Pairing sends the same cleaned-up code twice, to verify and then to confirm, which also carries
// the name. If verify fails, confirm is not sent.
TEST(ParentDevices, PairingByCode)
{
    struct Case
    {
        QString typed;
        QString name;
        FakeReply verifyReply;
        FakeReply confirmReply;
        bool added;
        QString code;
        std::optional<QString> sentName;
        bool confirms;
        const char *banner;
    };
    const FakeReply ok = FakeReply::json(200, {});
    const char *paired = "Device added. It isn't limited yet: add time for it and limits turn on; when time runs out, "
                         "listed apps close.";
    // Expected for two error codes, one from verify and one from confirm. The CONFLICT row is a
    // 409 as well but keeps the service's message, so the code decides, not the status.
    const char *otherFamily = "This device belongs to another family. That family must remove it first.";
    // Six digits lose their space or hyphen and gain a prefix: "123 456" and " 123-456 " both give
    // CM-123456. A code with letters is put in capitals and loses the spaces around it, but a
    // trailing newline stays. The name " Bo " is sent as typed, and a blank one is left out of the
    // body.
    const Case cases[] = {
        {QStringLiteral("123 456"), QStringLiteral(" Bo "), ok, ok, true, QStringLiteral("CM-123456"),
         QStringLiteral(" Bo "), true, paired},
        {QStringLiteral(" 123-456 "), QStringLiteral("  "), ok, ok, true, QStringLiteral("CM-123456"), std::nullopt,
         true, paired},
        {QStringLiteral(" abc12 "), QString(), ok, ok, true, QStringLiteral("ABC12"), std::nullopt, true, paired},
        {QStringLiteral("abc12\n"), QString(), ok, ok, true, QStringLiteral("ABC12\n"), std::nullopt, true, paired},
        {QStringLiteral("123456"), QString(),
         FakeReply::error(404, QStringLiteral("CODE_EXPIRED"), QStringLiteral("Mã hết hạn")), ok, false,
         QStringLiteral("CM-123456"), std::nullopt, false, "Mã hết hạn"},
        {QStringLiteral("123456"), QString(), FakeReply::error(409, QStringLiteral("DEVICE_ALREADY_REGISTERED")), ok,
         false, QStringLiteral("CM-123456"), std::nullopt, false, otherFamily},
        {QStringLiteral("123456"), QString(), ok, FakeReply::error(409, QStringLiteral("DEVICE_IN_OTHER_FAMILY")),
         false, QStringLiteral("CM-123456"), std::nullopt, true, otherFamily},
        {QStringLiteral("123456"), QString(), ok,
         FakeReply::error(409, QStringLiteral("CONFLICT"), QStringLiteral("Xung đột")), false,
         QStringLiteral("CM-123456"), std::nullopt, true, "Xung đột"},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        harness.service.reply("POST", verify, c.verifyReply);
        harness.service.reply("POST", confirm, c.confirmReply);
        EXPECT_EQ(harness.run(parent.pairDevice(c.typed, c.name)), c.added) << qPrintable(c.typed);
        EXPECT_EQ(parent.banner(), QString::fromUtf8(c.banner)) << qPrintable(c.typed);
        EXPECT_EQ(harness.service.requests(verify).constFirst().json(),
                  (QJsonObject{{QStringLiteral("pairingCode"), c.code}}));
        ASSERT_EQ(harness.service.count("POST", confirm), c.confirms ? 1 : 0) << qPrintable(c.typed);
        if (c.confirms) {
            QJsonObject expected{{QStringLiteral("pairingCode"), c.code}};
            if (c.sentName)
                expected.insert(QStringLiteral("deviceName"), *c.sentName);
            EXPECT_EQ(harness.service.requests(confirm).constFirst().json(), expected);
        }
    }
}

// The secret, family and name come from the service's reply. The device id is not in it; that is
// the one the harness stored in the settings, and the request sends the same.
TEST(ParentDevices, SelfEnrolment)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    harness.service.reply("POST", enroll, 200,
                          jsonObject(R"({"sharedSecret":"s3","familyId":"fam_1","deviceName":"Mac Mẹ"})"));
    const int loadsBefore = harness.service.count("GET", devicesPath);
    const auto enrolled = harness.attempt(parent.selfEnroll());
    ASSERT_TRUE(std::holds_alternative<ParentController::Enrollment>(enrolled));
    const ParentController::Enrollment &enrollment = std::get<ParentController::Enrollment>(enrolled);
    EXPECT_EQ(enrollment.deviceId, ParentHarness::thisComputer);
    EXPECT_EQ(enrollment.familyId, QStringLiteral("fam_1"));
    EXPECT_EQ(enrollment.secret, QStringLiteral("s3"));
    EXPECT_EQ(enrollment.name, QStringLiteral("Mac Mẹ"));
    EXPECT_EQ(harness.service.requests(enroll).constFirst().json(),
              (QJsonObject{{QStringLiteral("deviceId"), ParentHarness::thisComputer},
                           {QStringLiteral("platform"), QStringLiteral("Linux")},
                           {QStringLiteral("osVersion"), harness.deviceInfo.os},
                           {QStringLiteral("deviceName"), QStringLiteral("Test Computer")}}));
    EXPECT_EQ(harness.service.count("GET", devicesPath), loadsBefore + 1);
    EXPECT_EQ(harness.service.count("GET", QStringLiteral("api/v1/commands/history")), 1);

    struct Case
    {
        FakeReply reply;
        APIError error;
    };
    // A 200 is not enough: with the secret missing or empty the call fails with status 0, no code
    // and a local message. Service errors keep status and code; DEVICE_IN_OTHER_FAMILY gets a text
    // of the console's own, while OTHER keeps the service's.
    const Case failures[] = {
        {FakeReply::json(200, jsonObject(R"({"familyId":"fam_1","deviceId":"dev_x"})")),
         {0, std::nullopt, QStringLiteral("The server couldn't register this computer.")}},
        {FakeReply::json(200, jsonObject(R"({"sharedSecret":"","familyId":"fam_1"})")),
         {0, std::nullopt, QStringLiteral("The server couldn't register this computer.")}},
        {FakeReply::error(409, QStringLiteral("DEVICE_IN_OTHER_FAMILY"), QStringLiteral("taken")),
         {409, QStringLiteral("DEVICE_IN_OTHER_FAMILY"),
          QStringLiteral("This device belongs to another family. That family must remove it first.")}},
        {FakeReply::error(409, QStringLiteral("OTHER"), QStringLiteral("taken")),
         {409, QStringLiteral("OTHER"), QStringLiteral("taken")}},
    };
    harness.deviceInfo.name = std::nullopt;
    // One harness serves all rows, so requests pile up and constLast() picks this row's.
    for (const Case &c : failures) {
        harness.service.reply("POST", enroll, c.reply);
        const auto outcome = harness.attempt(parent.selfEnroll());
        ASSERT_TRUE(std::holds_alternative<APIError>(outcome));
        EXPECT_EQ(std::get<APIError>(outcome), c.error);
        // Without a host name the lent computer is the child's computer.
        EXPECT_EQ(harness.service.requests(enroll).constLast().json().value(QStringLiteral("deviceName")),
                  MacText::t(QStringLiteral("child.default_mac_name")));
    }
    // Neither the success nor the failures put up a banner; the outcome goes to the caller alone.
    EXPECT_FALSE(parent.banner());
}
