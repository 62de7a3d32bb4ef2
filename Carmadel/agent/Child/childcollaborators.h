#pragma once

#include <QUrl>

class ChildShellHooks;
class MirukReminders;

class Clock;
class Scheduler;

namespace Platform {
class AppCatalog;
class BackgroundActivity;
class DeviceInfo;
class IntegrityCheck;
class LaunchAgent;
class NetworkMonitor;
class Notifier;
class Paths;
class SecureStore;
class Settings;
class SystemEvents;
class Workspace;
}

// What the child agent works with, all owned by the composition root and
// living as long as the agent.
struct ChildCollaborators
{
    Platform::Settings &settings;
    // Loaded with the child's accounts before the agent reads its identity.
    Platform::SecureStore &secureStore;
    Platform::Paths &paths;
    Clock &clock;
    // Every timer of the agent and of its realtime link.
    Scheduler &scheduler;
    Platform::Workspace &workspace;
    Platform::Notifier &notifier;
    Platform::BackgroundActivity &backgroundActivity;
    Platform::SystemEvents &systemEvents;
    Platform::AppCatalog &appCatalog;
    Platform::DeviceInfo &deviceInfo;
    Platform::LaunchAgent &launchAgent;
    // Whether anything around the agent changes how it runs.
    Platform::IntegrityCheck &integrityCheck;
    // Its reports reach the realtime link while one runs.
    Platform::NetworkMonitor &networkMonitor;
    ChildShellHooks &shell;
    MirukReminders &miruk;
    // The family service (CarmadelServer::baseURL() in the product).
    QUrl serviceBaseURL;
};
