#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace Platform {

// What this computer says about itself.
class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;
    // The computer's name as its owner sees it; nothing when it has none.
    virtual QCoro::Task<std::optional<QString>> deviceName() = 0;
    // The operating system's human-readable name and version.
    virtual QString osVersion() const = 0;
    // Whether the user may administer the computer.
    virtual bool isAdministrator() const = 0;
};

} // namespace Platform
