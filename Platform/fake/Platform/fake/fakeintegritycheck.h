#pragma once

#include "Platform/integritycheck.h"

namespace Platform {

// What a check of the agent finds, as the test sets it.
class FakeIntegrityCheck final : public IntegrityCheck
{
public:
    QCoro::Task<QStringList> findings() override
    {
        ++checks;
        // A copy: QCoro moves from what it is given.
        co_return QStringList(found);
    }

    QStringList found;
    int checks = 0;
};

} // namespace Platform
