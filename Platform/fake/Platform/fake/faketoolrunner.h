#pragma once

#include "Platform/toolrunner.h"

#include <QList>

#include <functional>

namespace Platform {

// Answers tool runs from a script and records them. Without a script every
// run exits with status 0 and no output; `unavailable` makes every start fail.
class FakeToolRunner final : public ToolRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        bool detached = false;
        bool operator==(const Call &) const = default;
    };
    using Script = std::function<ToolResult(const Call &call)>;

    QCoro::Task<ToolResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;

    Script script;
    bool unavailable = false;
    QList<Call> calls;
    QList<std::chrono::milliseconds> timeouts;
};

} // namespace Platform
