#pragma once

#include <QUrl>
#include <QUuid>

#include <functional>

class Clock;
class Scheduler;
namespace Platform {
class DeviceInfo;
class Notifier;
class SecureStore;
class Settings;
}

// What the parent console works with, all owned by the composition root and
// living as long as the console.
struct ParentCollaborators
{
    Platform::Settings &settings;
    Platform::SecureStore &secureStore;
    Clock &clock;
    // Every timer of the console and of its realtime link.
    Scheduler &scheduler;
    Platform::Notifier &notifier;
    Platform::DeviceInfo &deviceInfo;
    // The family service (CarmadelServer::baseURL() in the product).
    QUrl serviceBaseURL;
    // New random UUIDs (QUuid::createUuid when empty).
    std::function<QUuid()> makeUuid;
};
