// The device session on its own: what the replies of its calls say about
// this device reaches the owner's two hooks, and the child hears of a
// removal. No call is made.
#include "Child/devicesession.h"

#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

const APIError unauthenticated{401, QStringLiteral("DEVICE_UNAUTHENTICATED"), {}};

// The hooks capture this, so a rig must stay where it was built: a copy's hooks would still write
// to the first one. The session comes last because members are built in order and destroyed in
// reverse, so what the hooks use exists before the session and outlives it.
struct DeviceSessionRig
{
    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    Platform::FakeNotifier notifier;
    QStringList calls;
    DeviceSession session{QUrl(QStringLiteral("http://127.0.0.1:1/")),
                          settings,
                          time,
                          notifier,
                          {
                              .identityRejected = [this] { calls << QStringLiteral("rejected"); },
                              .deviceRemoved =
                                  [this] {
                                      calls << QStringLiteral("removed");
                                      // The child is told once the identity is gone.
                                      EXPECT_TRUE(notifier.posted().isEmpty());
                                  },
                          }};
};

// Takes the reply by value, so that it lives in the coroutine's own frame and not in the caller's
// temporary.
QCoro::Task<QJsonObject> answering(QJsonObject reply)
{
    co_return reply;
}

template <typename Error>
QCoro::Task<QJsonObject> throwing(Error error)
{
    throw error;
    // Never reached, but it makes the function a coroutine. Without it the error would leave the
    // call itself, before there is a task for settled to await.
    co_return {};
}

} // namespace

TEST(DeviceSession, RefusalsOfTheIdentityReachTheirHook)
{
    using Reply = DeviceSession::Reply;
    const Reply accepted{QJsonObject{}, std::nullopt};
    const Reply refused{std::nullopt, unauthenticated};
    struct Case
    {
        const char *name;
        QList<Reply> replies;
        QStringList calls;
        bool serverRejected;
    };
    // Three refusals count only if no accepted reply lies between them: two, an acceptance and two
    // more leave the count at two and the hook uncalled. Offline, a 500 and an empty Reply leave
    // the count alone, so one refusal before them and two after still make three. A removal or
    // revocation calls its own hook at the first reply.
    const QList<Case> cases{
        {"three refusals in a row", {refused, refused, refused}, {QStringLiteral("rejected")}, true},
        {"an accepted reply starts the count again", {refused, refused, accepted, refused, refused}, {}, true},
        {"failures that say nothing of the identity neither count nor reset",
         {refused, Reply{std::nullopt, APIError::offline()}, Reply{std::nullopt, APIError{500, {}, {}}}, Reply{},
          refused, refused},
         {QStringLiteral("rejected")},
         true},
        {"removed from the family",
         {Reply{std::nullopt, APIError{410, QStringLiteral("DEVICE_REMOVED"), {}}}},
         {QStringLiteral("removed")},
         false},
        {"revoked",
         {Reply{std::nullopt, APIError{403, QStringLiteral("DEVICE_REVOKED"), {}}}},
         {QStringLiteral("removed")},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSessionRig rig;
        // The return value says just whether the reply has a body; what a failure means for the
        // identity goes through the hooks.
        for (const Reply &reply : c.replies)
            EXPECT_EQ(rig.session.accepted(reply), reply.body.has_value());
        EXPECT_EQ(rig.calls, c.calls);
        QStringList told;
        for (const auto &posted : rig.notifier.posted())
            told << posted.identifier;
        // Only a removal tells the child. Repeated refusals end in the owner's hook without any
        // notice.
        EXPECT_EQ(told,
                  c.calls.contains(QStringLiteral("removed")) ? QStringList{QStringLiteral("device-removed")}
                                                              : QStringList{});
        // What becomes of a refused identity is the owner's choice; until
        // then the refusals mark the device rejected.
        if (c.calls.isEmpty()) {
            EXPECT_EQ(rig.session.serverRejected(), c.serverRejected);
        }
        const bool anyAccepted = std::any_of(c.replies.begin(), c.replies.end(),
                                             [](const Reply &reply) { return reply.body.has_value(); });
        // Any reply with a body sets the time, and refusals after it do not clear it; failures
        // alone leave it empty.
        EXPECT_EQ(rig.session.lastSyncAt().has_value(), anyAccepted);
    }
}

TEST(DeviceSession, ACallSettlesIntoItsReplyOrItsErrorAndNeverThrows)
{
    using Reply = DeviceSession::Reply;
    const QJsonObject body{{"ok", true}};
    const Reply answered = QCoro::waitFor(DeviceSession::settled(answering(body)));
    const Reply refused = QCoro::waitFor(DeviceSession::settled(throwing(unauthenticated)));
    // An exception that is not an APIError leaves both fields empty. That is the empty Reply of
    // the table above, which neither counts as a refusal nor resets the count. Since waitFor
    // rethrows what a task throws, an exception escaping settled would fail the test here.
    const Reply failed = QCoro::waitFor(DeviceSession::settled(throwing(std::runtime_error("broken"))));

    EXPECT_EQ(answered.body, body);
    EXPECT_EQ(answered.error, std::nullopt);
    EXPECT_EQ(refused.body, std::nullopt);
    EXPECT_EQ(refused.error, unauthenticated);
    EXPECT_EQ(failed.body, std::nullopt);
    EXPECT_EQ(failed.error, std::nullopt);
}
