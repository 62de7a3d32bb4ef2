/*
 * Logs each request before answering it, so refused starts are recorded too. The timeout is noted
 * but not enforced.
 */
#include "faketoolrunner.h"

namespace Platform {

QCoro::Task<ToolResult> FakeToolRunner::run(QString program, QStringList arguments, std::chrono::milliseconds timeout)
{
    const Call call{program, arguments, false};
    calls.append(call);
    timeouts.append(timeout);
    // Checked before the script, which therefore is not called for a refused run.
    if (unavailable) {
        ToolResult refused;
        refused.status = ToolResult::Status::failedToStart;
        refused.errorText = QStringLiteral("execve: No such file or directory");
        co_return refused;
    }
    co_return script ? script(call) : ToolResult{};
}

bool FakeToolRunner::startDetached(const QString &program, const QStringList &arguments)
{
    // Adds no timeout, so the two lists can drift apart: run, startDetached, run leaves three
    // calls but two timeouts.
    calls.append({program, arguments, true});
    return !unavailable;
}

} // namespace Platform
