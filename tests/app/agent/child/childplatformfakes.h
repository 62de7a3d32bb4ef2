/*
 * Holds one fake for each platform service a child agent needs and wires them into its
 * collaborators. A test sets up the fakes, passes in the shell, the reminders and the service
 * address, builds the agent from the result, and later drives it by changing the same fakes. The
 * agent works on these fakes, so the struct has to outlive it.
 */
#pragma once

#include "Child/childcollaborators.h"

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

#include <QUrl>

// The Platform fakes a child agent runs on, with virtual time for its clock
// and its timers.
struct ChildPlatformFakes
{
    // The collaborators of an agent on these fakes.
    ChildCollaborators collaborators(ChildShellHooks &shell, MirukReminders &miruk, const QUrl &serviceBaseURL)
    {
        // Forwards to the overload below, so both share one wiring and differ only in the
        // keychain.
        return collaborators(shell, miruk, serviceBaseURL, secureStore);
    }
    // The same with a keychain of the test's own (one not read yet, say).
    ChildCollaborators collaborators(ChildShellHooks &shell, MirukReminders &miruk, const QUrl &serviceBaseURL,
                                     Platform::SecureStore &keychain)
    {
        // Designated initializers must follow the order in which ChildCollaborators declares its
        // members. The same virtual time is given as clock and as scheduler, so advancing it moves
        // the time the agent reads together with its timers.
        return {
            .settings = settings,
            .secureStore = keychain,
            .paths = paths,
            .clock = time,
            .scheduler = time,
            .workspace = workspace,
            .notifier = notifier,
            .backgroundActivity = background,
            .systemEvents = systemEvents,
            .appCatalog = appCatalog,
            .deviceInfo = deviceInfo,
            .launchAgent = launchAgent,
            .integrityCheck = integrityCheck,
            .networkMonitor = network,
            .shell = shell,
            .miruk = miruk,
            .serviceBaseURL = serviceBaseURL,
        };
    }

    // Declared first, so it is destroyed after the other fakes.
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
    Platform::FakeNetworkMonitor network;
};
