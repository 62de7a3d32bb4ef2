#pragma once

#include "Child/childcontroller.h"
#include "Child/childstatestore.h"
#include "Ports/childshellhooks.h"
#include "Ports/mirukreminders.h"

#include "Platform/fake/fakeappcatalog.h"
#include "Platform/fake/fakebackgroundactivity.h"
#include "Platform/fake/fakedeviceinfo.h"
#include "Platform/fake/fakeintegritycheck.h"
#include "Platform/fake/fakelaunchagent.h"
#include "Platform/fake/fakenetworkmonitor.h"
#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakepaths.h"
#include "Platform/fake/fakesecurestore.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/fakesystemevents.h"
#include "Platform/fake/fakeworkspace.h"
#include "Platform/fake/virtualtime.h"

namespace Fuzz {

// A child agent on the Platform fakes and virtual time, for the targets that
// feed the agent's own entry points. Its service address has a scheme no
// network backend serves, so the calls that follow (acknowledgements,
// heartbeats, policy fetches) fail at once as offline instead of reaching a
// network. One lives for the whole run: calls still on their way when an
// input ends finish during the next one.
struct ChildAgent
{
    // The one agent of the run, made on first use.
    static ChildAgent &instance();

    // Starts an input from the same stored identity and a fresh state.
    void reset();
    // Lets the calls that followed an input run to their failure.
    static void settle();

    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    Platform::FakeSecureStore secureStore;
    Platform::FakePaths paths;
    Platform::FakeWorkspace workspace;
    Platform::FakeNotifier notifier;
    Platform::FakeBackgroundActivity background;
    Platform::FakeSystemEvents systemEvents;
    Platform::FakeAppCatalog appCatalog;
    Platform::FakeDeviceInfo deviceInfo;
    Platform::FakeLaunchAgent launchAgent;
    Platform::FakeIntegrityCheck integrityCheck;
    Platform::FakeNetworkMonitor networkMonitor;
    ChildShellHooks shell;
    MirukReminders miruk;
    ChildController controller{ChildCollaborators{
        settings, secureStore, paths, time, time, workspace, notifier, background, systemEvents, appCatalog, deviceInfo,
        launchAgent, integrityCheck, networkMonitor, shell, miruk, QUrl(QStringLiteral("fuzz://family.invalid/"))}};
    ChildStateStore store{settings, paths};
};

} // namespace Fuzz
