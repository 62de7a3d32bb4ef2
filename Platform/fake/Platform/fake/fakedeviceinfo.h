#pragma once

#include "Platform/deviceinfo.h"

namespace Platform {

class FakeDeviceInfo final : public DeviceInfo
{
public:
    // A copy: QCoro moves from an lvalue given to co_return.
    QCoro::Task<std::optional<QString>> deviceName() override { co_return std::optional<QString>(name); }
    QString osVersion() const override { return os; }
    bool isAdministrator() const override { return administrator; }

    std::optional<QString> name = QStringLiteral("Test Computer");
    QString os = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    bool administrator = false;
};

} // namespace Platform
