#pragma once

#include "Child/childcontroller.h"
#include "Ports/childshellhooks.h"
#include "Ports/mirukreminders.h"

#include "Platform/fake/fakeappcatalog.h"
#include "Platform/fake/fakebackgroundactivity.h"
#include "Platform/fake/fakedeviceinfo.h"
#include "Platform/fake/fakeintegritycheck.h"
#include "Platform/fake/fakelaunchagent.h"
#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakepaths.h"
#include "Platform/fake/fakesecurestore.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/linux/logindsystemevents.h"
#include "Platform/linux/networkmanagermonitor.h"
#include "Platform/linux/procworkspace.h"
#include "Platform/linux/qtscheduler.h"
#include "Platform/linux/systemclock.h"

#include <QDBusConnection>
#include <QUrl>

#include <memory>

// The child agent as it runs on a child's computer, with the real process
// backend, system events, timers and clock, paired with the family service at
// `service` (the fake one on loopback, in another process or scripted by
// scriptChildService).
// Stores, notifications and the shell are in memory.
class BenchAgent
{
public:
    explicit BenchAgent(QUrl service, Platform::DesktopFolders folders = Platform::DesktopEntries::standardDataDirs());
    ~BenchAgent();

    // Pairs the agent and makes it active; true once its realtime link is up.
    bool start();

private:
    QUrl m_service;
    Platform::FakeSettings m_settings;
    Platform::FakeSecureStore m_secureStore;
    Platform::FakePaths m_paths;
    Platform::SystemClock m_clock;
    Platform::QtScheduler m_scheduler;
    Platform::ProcWorkspace m_workspace;
    Platform::LogindSystemEvents m_systemEvents;
    Platform::FakeNotifier m_notifier;
    Platform::FakeBackgroundActivity m_background;
    Platform::FakeAppCatalog m_appCatalog;
    Platform::FakeDeviceInfo m_deviceInfo;
    Platform::FakeLaunchAgent m_launchAgent;
    Platform::FakeIntegrityCheck m_integrityCheck;
    Platform::NetworkManagerMonitor m_networkMonitor{QDBusConnection::systemBus()};
    ChildShellHooks m_shell;
    MirukReminders m_miruk;
    std::unique_ptr<ChildController> m_controller;
};
