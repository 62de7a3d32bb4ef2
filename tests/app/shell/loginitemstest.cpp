/*
 * Checks when the child agent and the parent's login item are registered, using a fake launch
 * agent that records calls and fake settings. A stamp in the settings, made of path, version and
 * build, decides whether the agent needs registering again. The parent's item follows a stored
 * choice that counts as on while unset.
 */
#include "Shell/loginitems.h"

#include "Platform/fake/fakelaunchagent.h"
#include "Platform/fake/fakesettings.h"
#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

struct Items
{
    // The version is fixed and the build can vary, so two objects can differ by build alone.
    explicit Items(RunningCopy copy, QString build = QStringLiteral("57"))
        : items(agent, settings, std::move(copy), QStringLiteral("1.4.2"), std::move(build))
    {
    }
    Platform::FakeLaunchAgent agent;
    Platform::FakeSettings settings;
    // Declared last because members are built in declaration order and this one is constructed
    // from the two above.
    LoginItems items;
};

const RunningCopy installed{QStringLiteral("/opt/carmadel"), true};

TEST(LoginItems, ACopyThatIsNotSettledOrNotInstalledNeverRegisters)
{
    for (const RunningCopy &copy : {RunningCopy{QStringLiteral("/media/usb/carmadel"), false}, RunningCopy{}}) {
        // Forcing does not get round the check on the copy.
        for (const bool force : {false, true}) {
            Items h(copy);
            h.agent.enabled = false;
            // A successful registration removes this item, so an empty call list shows that
            // neither step was taken.
            h.agent.loginItem = true;
            h.items.ensureChildAgent(force);
            EXPECT_TRUE(h.agent.calls.isEmpty());
            EXPECT_FALSE(h.settings.contains(SettingsKeys::agentRegisteredStamp));
        }
    }
    Items bare{RunningCopy{}};
    bare.items.ensureParentLoginItem();
    EXPECT_TRUE(bare.agent.calls.isEmpty());
    EXPECT_FALSE(bare.settings.contains(SettingsKeys::parentLaunchAtLogin));
}

TEST(LoginItems, TheStampSparesARegistrationOfTheSameCopy)
{
    Items h(installed);
    h.agent.enabled = false;
    h.agent.loginItem = true;
    h.items.ensureChildAgent(false);
    // The agent is registered before the login item is removed.
    EXPECT_EQ(h.agent.calls, (QStringList{QStringLiteral("registerAgent"), QStringLiteral("unregisterLoginItem")}));
    EXPECT_EQ(h.settings.string(SettingsKeys::agentRegisteredStamp), QStringLiteral("/opt/carmadel#1.4.2#57"));

    h.agent.calls.clear();
    h.items.ensureChildAgent(false);
    EXPECT_TRUE(h.agent.calls.isEmpty());

    // A new build alone is another copy.
    Items rebuilt(installed, QStringLiteral("58"));
    // The agent is already enabled under the stamp ending in 57, so build 58 unregisters it first
    // and then registers it.
    rebuilt.agent.enabled = true;
    rebuilt.settings.setString(SettingsKeys::agentRegisteredStamp, QStringLiteral("/opt/carmadel#1.4.2#57"));
    rebuilt.items.ensureChildAgent(false);
    EXPECT_EQ(rebuilt.agent.calls, (QStringList{QStringLiteral("unregisterAgent"), QStringLiteral("registerAgent")}));
    EXPECT_EQ(rebuilt.settings.string(SettingsKeys::agentRegisteredStamp), QStringLiteral("/opt/carmadel#1.4.2#58"));
}

TEST(LoginItems, AFailedRegistrationLeavesTheStampForTheNextTry)
{
    Items h(installed);
    h.agent.enabled = false;
    h.agent.registrationError = QStringLiteral("denied");
    h.items.ensureChildAgent(false);
    // The stamp is written only on success. Otherwise the second, unforced try would be skipped.
    EXPECT_FALSE(h.settings.contains(SettingsKeys::agentRegisteredStamp));
    h.agent.registrationError.reset();
    h.items.ensureChildAgent(false);
    EXPECT_TRUE(h.agent.enabled);
    EXPECT_TRUE(h.settings.contains(SettingsKeys::agentRegisteredStamp));
}

TEST(LoginItems, TheParentLoginItemIsOnUntilTurnedOff)
{
    Items h(installed);
    EXPECT_TRUE(h.items.parentLaunchAtLogin());
    h.items.ensureParentLoginItem();
    EXPECT_TRUE(h.agent.loginItem);
    EXPECT_TRUE(h.settings.boolean(SettingsKeys::parentLaunchAtLogin));

    h.items.setParentLaunchAtLogin(false);
    h.items.ensureParentLoginItem();
    EXPECT_FALSE(h.agent.loginItem);
    EXPECT_FALSE(h.items.parentLaunchAtLogin());
    // Turning it off stores false instead of removing the key, since a missing key counts as on.
    EXPECT_TRUE(h.settings.contains(SettingsKeys::parentLaunchAtLogin));
}

} // namespace
