// Realtime frames from the family service, parsed as the link parses them and
// handed to the child agent's message handling.
#include "fuzzsupport.h"

#include "Child/childcontroller.h"
#include "Child/childshellhooks.h"
#include "Child/childstatestore.h"
#include "Child/mirukreminders.h"

#include "Platform/fake/fakeappcatalog.h"
#include "Platform/fake/fakebackgroundactivity.h"
#include "Platform/fake/fakedeviceinfo.h"
#include "Platform/fake/fakelaunchagent.h"
#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakepaths.h"
#include "Platform/fake/fakesecurestore.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/fakesystemevents.h"
#include "Platform/fake/fakeworkspace.h"
#include "Platform/fake/virtualtime.h"
#include "base/settingskeys.h"

#include <QCoreApplication>

namespace {

// A child agent on the Platform fakes and virtual time. Its service address
// has a scheme no network backend serves, so the calls that follow a command
// (acknowledgement, heartbeat) fail at once as offline instead of reaching a
// network.
struct Agent
{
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
    ChildShellHooks shell;
    MirukReminders miruk;
    ChildController controller{ChildCollaborators{settings, secureStore, paths, time, time, workspace, notifier,
                                                  background, systemEvents, appCatalog, deviceInfo, launchAgent,
                                                  shell, miruk, QUrl(QStringLiteral("fuzz://family.invalid/"))}};
    ChildStateStore store{settings, paths};

    // Starts each input from the same stored identity and a fresh state.
    void reset()
    {
        store.reset();
        settings.remove(SettingsKeys::serverClockOffset);
        settings.setString(SettingsKeys::deviceId, QStringLiteral("dev_mac_fuzz"));
        settings.setString(SettingsKeys::familyId, QStringLiteral("fam_fuzz"));
        controller.loadStoredIdentity();
    }
};

// Lets the follow-up calls of a command run to their failure.
void settle()
{
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto message = Fuzz::object(Fuzz::bytes(data, size));
    if (!message || message->value(QStringLiteral("type")) == QStringLiteral("PONG"))
        return 0;

    Fuzz::initApplication();
    // Kept for the whole run: calls still on their way when an input ends
    // finish during the next one.
    static Agent *const agent = new Agent;
    agent->reset();
    ChildController &controller = agent->controller;

    controller.handleRealtime(*message);
    settle();
    const ChildState afterFirst = controller.state();
    // The state in memory is the state on disk.
    FUZZ_CHECK(agent->store.load() == afterFirst);

    // The same frame again (a command sent twice) changes nothing.
    controller.handleRealtime(*message);
    settle();
    FUZZ_CHECK(controller.state() == afterFirst);
    FUZZ_CHECK(agent->store.load() == afterFirst);
    return 0;
}
