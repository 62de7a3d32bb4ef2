/*
 * Joins an AppModel to a ParentController, each with its own harness, and follows the traffic both
 * ways. A PIN given to the model's gate goes through the console to the fake service and comes
 * back as an outcome. A command given to the console's local executor reaches the model's child
 * side. Constructing the model is enough to connect the two.
 */
#include "app/shell/modelharness.h"

#include "Parent/parentcontroller.h"

#include "app/agent/parent/parentharness.h"

#include <gtest/gtest.h>

using namespace ParentGateDecision;

namespace {

const QString verifyPath = QStringLiteral("api/v1/auth/pin/verify");

// The model's gate over the real parent console, signed in with the fake
// family service: the service's word on the PIN becomes the gate's outcome.
TEST(ParentConsoleGate, TheGateAsksTheSignedInConsole)
{
    struct Case
    {
        const char *name;
        FakeReply reply;
        Outcome outcome;
    };
    const Case cases[] = {
        {"accepted", FakeReply::json(200, QJsonObject{{"ok", true}}), Gate::Verified{}},
        {"the service says no", FakeReply::json(200, QJsonObject{{"ok", false}}), Gate::WrongPin{}},
        {"incorrect", FakeReply::json(401, QJsonObject{{"code", "PIN_INCORRECT"}}), Gate::WrongPin{}},
        {"server down", FakeReply::json(503, QJsonObject{{"error", "down"}}), Gate::OfflineNoVerifier{}},
    };
    for (const Case &c : cases) {
        // Both harnesses are new for each case, so the request count below belongs to this case
        // alone.
        ParentHarness parentHarness;
        ParentController &controller = parentHarness.makeSignedIn();
        parentHarness.service.reply("POST", verifyPath, c.reply);
        ModelHarness h;
        AppModel model({h.settings, h.time, h.time, h.child, controller, h.loginItems});
        EXPECT_EQ(QCoro::waitFor(model.verifyGatePin(QStringLiteral(" 2468 "))), c.outcome) << c.name;
        // One request whatever the answer: neither a refusal nor a 503 makes the gate ask again.
        EXPECT_EQ(parentHarness.service.requests(QStringLiteral("/") + verifyPath).size(), 1) << c.name;
    }
}

TEST(ParentConsoleGate, TheModelsHooksReachTheConsole)
{
    ParentHarness parentHarness;
    ParentController &controller = parentHarness.make();
    ModelHarness h;
    h.enrol();
    AppModel model({h.settings, h.time, h.time, h.child, controller, h.loginItems});
    // Nobody is signed in here, so the managed state and the executor cannot depend on a parent
    // session.
    EXPECT_FALSE(controller.hasSession());
    EXPECT_TRUE(controller.thisDeviceManaged());

    const auto result = QCoro::waitFor(controller.localExecutor(QStringLiteral("LOCK_NOW"), {}));
    EXPECT_EQ(result.state, QStringLiteral("APPLIED"));
    EXPECT_EQ(result.detail, QStringLiteral("done"));
    EXPECT_TRUE(h.child.calls.contains(QStringLiteral("executeLocal:LOCK_NOW")));
}

} // namespace
