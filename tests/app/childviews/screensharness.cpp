/*
 * Builds an app model over a real child controller and fake services; make() stores pairing, mode
 * and state first, because the controller loads them when it is created.
 */
#include "screensharness.h"

#include "Child/childstatestore.h"
#include "base/settingskeys.h"

ScreensHarness::ScreensHarness()
    : loginItems(launchAgent, c.settings, RunningCopy{QStringLiteral("/opt/carmadel"), true}, QStringLiteral("1.0.0"),
                 QStringLiteral("1"))
{
    launchAgent.enabled = false;
}

ScreensHarness::~ScreensHarness()
{
    // Destroyed before `side` and `loginItems`, with which it was built; then outstanding work is
    // settled.
    model.reset();
    Platform::VirtualTime::settle();
}

AppModel &ScreensHarness::make(const ChildState &state)
{
    c.storePairing();
    c.settings.setString(SettingsKeys::appMode, QStringLiteral("child"));
    ChildStateStore(c.settings, c.paths).save(state);
    ChildController &child = c.makeLoaded();
    side = std::make_unique<ChildControllerSide>(child, c.settings);
    model = std::make_unique<AppModel>(AppModel::Collaborators{c.settings, c.time, c.time, *side, parent, loginItems});
    return *model;
}
