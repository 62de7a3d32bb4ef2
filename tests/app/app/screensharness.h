#pragma once

#include "app/agent/child/childharness.h"
#include "app/shell/shellfakes.h"

#include "App/childconsoleadapter.h"
#include "App/gatebackendadapter.h"
#include "Shell/appmodel.h"
#include "Shell/loginitems.h"

#include <memory>

// The real child agent and application model of a paired child computer,
// with the Platform fakes, virtual time and the fake family service, and the
// child screens' interface over them.
class ScreensHarness
{
public:
    ScreensHarness();
    ~ScreensHarness();

    // The stored pairing, the agent loaded as at start-up, the model and the
    // child screens' interface over it.
    AppModel &make(const ChildState &state = {});
    // A verifier of the family's PIN stored on this computer, as a gate
    // opened offline checks it.
    void storePinVerifier(const QString &pin);

    ChildHarness c;
    Platform::FakeLaunchAgent launchAgent;
    FakeParentSide parent;
    FakeUpdater updater;
    LoginItems loginItems;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ChildConsoleAdapter> console;
    std::shared_ptr<GateBackendAdapter> gate;
};
