#pragma once

#include "app/agent/parent/parentharness.h"
#include "app/shell/shellfakes.h"

#include "Shell/appmodel.h"
#include "Shell/loginitems.h"

#include "Platform/fake/fakelaunchagent.h"

#include <memory>

// The parent console of ParentHarness with the application model over it.
class ParentAppHarness : public ParentHarness
{
public:
    ParentAppHarness();

    // The console and the application model over it, made in the
    // application's order: the keychain read, the console, then the model,
    // which installs the console's hooks and restores a remembered session.
    // Both share the settings; `child` stands for the child agent.
    AppModel &makeApp();
    // The application ends and starts again over the same settings and
    // keychain.
    AppModel &relaunch();

    FakeChildSide child;
    Platform::FakeLaunchAgent agent;
    LoginItems loginItems;
    std::unique_ptr<AppModel> model;
};
