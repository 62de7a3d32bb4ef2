#pragma once

#include "Platform/toolrunner.h"

namespace Platform {

// Runs tools with QProcess on the calling thread's event loop.
class QProcessToolRunner final : public ToolRunner
{
public:
    QCoro::Task<ToolResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

} // namespace Platform
