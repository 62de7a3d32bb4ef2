#pragma once

#include <QUrl>
#include <QUuid>

#include <functional>

namespace Platform {
class Clock;
class DeviceInfo;
class Notifier;
class Scheduler;
class SecureStore;
class Settings;
}

// What the parent console works with, all owned by the composition root and
// living as long as the console.
struct ParentCollaborators
{
    Platform::Settings &settings;
    Platform::SecureStore &secureStore;
    Platform::Clock &clock;
    // Every timer of the console and of its realtime link.
    Platform::Scheduler &scheduler;
    Platform::Notifier &notifier;
    Platform::DeviceInfo &deviceInfo;
    // The family service (CarmadelServer::baseURL() in the product).
    QUrl serviceBaseURL;
    // New random UUIDs (QUuid::createUuid when empty).
    std::function<QUuid()> makeUuid;
};
