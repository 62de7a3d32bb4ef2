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
        return {settings,       secureStore, paths,        time,       time,          workspace,
                notifier,       background,  systemEvents, appCatalog, deviceInfo,    launchAgent,
                integrityCheck, network,     shell,        miruk,      serviceBaseURL};
    }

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
