// The parent PIN gate on its own, over a device session against the fake
// family service: the identity hook is read when a check starts and again
// when its reply comes, so an identity that changes meanwhile is seen.
#include "childharness.h"

#include "Child/devicesession.h"
#include "Child/parentpingate.h"
#include "Child/pinverifierstore.h"

#include "base/settingskeys.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace {

namespace Gate = ParentGateDecision::Gate;
using Outcome = ParentGateDecision::Outcome;

const QString verifyPath = QStringLiteral("/api/v1/devices/parent-pin/verify");
const QString resetPath = QStringLiteral("/api/v1/devices/parent-pin/reset");

// A gate for the family "fam_1" on the device "dev_1", with a stored
// verifier bound to them that accepts 1234.
struct PinGateRig
{
    PinGateRig()
    {
        settings.setData(SettingsKeys::familyPinVerifiersBound,
                         BoundPinVerifiers::make(QStringLiteral("fam_1"), QStringLiteral("dev_1"),
                                                 {verifierFor(QStringLiteral("1234"))})
                             .encoded());
    }
    std::optional<BoundPinVerifiers> stored() { return PinVerifierStore(settings).stored(); }

    FakeFamilyService service;
    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    ParentPinGate::Identity identity{QStringLiteral("fam_1"), {QStringLiteral("dev_1"), QStringLiteral("secret_1")}};
    Platform::FakeNotifier notifier;
    DeviceSession session{
        service.baseUrl(), settings, time, notifier, {.identityRejected = [] {}, .deviceRemoved = [] {}}};
    ParentPinGate gate{session, settings, time, {.identity = [this] { return identity; }}};
};

// Runs a check; true when the PIN was verified.
QCoro::Task<bool> verifies(ParentPinGate &gate, QString pin)
{
    const Outcome outcome = co_await gate.verify(pin);
    co_return std::holds_alternative<Gate::Verified>(outcome);
}

// Runs a reset; false when it failed.
QCoro::Task<bool> resetSucceeds(ParentPinGate &gate)
{
    try {
        co_await gate.reset(QStringLiteral("mum@example.com"), QStringLiteral("pw"), QStringLiteral("5678"));
    } catch (const APIError &) {
        co_return false;
    }
    co_return true;
}

} // namespace

TEST(ParentPinGate, TheVerifiersOfAReplyAreKeptOnlyWhileTheFamilyThatAskedStays)
{
    const QJsonObject reply{{"familyId", "fam_1"}, {"hasPin", true}, {"verifiers", QJsonArray{verifierFor("5678")}}};
    struct Case
    {
        const char *name;
        bool reset;
        // The identity when the reply comes.
        ParentPinGate::Identity then;
        bool kept;
    };
    const ParentPinGate::Identity unpaired;
    const ParentPinGate::Identity otherFamily{QStringLiteral("fam_2"), {QStringLiteral("dev_1"), QStringLiteral("s")}};
    const QList<Case> cases{
        {"check, same family",
         false,
         {QStringLiteral("fam_1"), {QStringLiteral("dev_1"), QStringLiteral("secret_1")}},
         true},
        {"check, unpaired meanwhile", false, unpaired, false},
        {"check, another family meanwhile", false, otherFamily, false},
        {"reset, same family",
         true,
         {QStringLiteral("fam_1"), {QStringLiteral("dev_1"), QStringLiteral("secret_1")}},
         true},
        {"reset, unpaired meanwhile", true, unpaired, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PinGateRig rig;
        rig.service.reply("POST", c.reset ? resetPath : verifyPath, FakeReply::json(200, reply).held());
        const std::optional<BoundPinVerifiers> before = rig.stored();

        QCoro::Task<bool> call = c.reset ? resetSucceeds(rig.gate) : verifies(rig.gate, QStringLiteral("5678"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service.heldCount() == 1; }, ChildHarness::waitMs));
        rig.identity = c.then;
        EXPECT_TRUE(rig.service.releaseHeld());

        EXPECT_TRUE(QCoro::waitFor(std::move(call)));
        EXPECT_EQ(rig.stored(), c.kept ? BoundPinVerifiers::from(reply) : before);
    }
}

TEST(ParentPinGate, WithoutAnAnswerTheStoredVerifiersOfTheIdentityOfTheMomentDecide)
{
    struct Case
    {
        const char *name;
        // Without it (a keychain still locked) the service is not asked.
        bool secretAtHand;
        QString pin;
        // The family once the service failed to answer.
        QString familyThen;
        Outcome outcome;
    };
    const QList<Case> cases{
        {"locked secret, right PIN", false, QStringLiteral("1234"), QStringLiteral("fam_1"), Gate::Verified{}},
        {"locked secret, wrong PIN", false, QStringLiteral("4321"), QStringLiteral("fam_1"), Gate::WrongPin{}},
        {"service down", true, QStringLiteral("1234"), QStringLiteral("fam_1"), Gate::Verified{}},
        {"service down, another family meanwhile", true, QStringLiteral("1234"), QStringLiteral("fam_2"),
         Gate::OfflineNoVerifier{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PinGateRig rig;
        if (!c.secretAtHand)
            rig.identity.device.secret.clear();
        rig.service.on("POST", verifyPath, [&](const RecordedRequest &) {
            rig.identity.familyId = c.familyThen;
            return FakeReply::json(503, QJsonObject{});
        });

        EXPECT_EQ(QCoro::waitFor(rig.gate.verify(c.pin)), c.outcome);
        EXPECT_EQ(rig.service.requests(verifyPath).size(), c.secretAtHand ? 1 : 0);
    }
    // Without the secret a reset cannot be made.
    PinGateRig rig;
    rig.identity.device.secret.clear();
    EXPECT_FALSE(QCoro::waitFor(resetSucceeds(rig.gate)));
    EXPECT_TRUE(rig.service.requests().isEmpty());
}
