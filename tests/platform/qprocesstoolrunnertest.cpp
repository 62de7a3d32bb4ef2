/*
 * Runs real programs through the tool runner and checks the status, exit code or output reported
 * for a normal exit, a failed start and a timeout.
 */
#include "Platform/linux/qprocesstoolrunner.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(QProcessToolRunner, ReportsHowARunEnded)
{
    Platform::QProcessToolRunner runner;
    const auto run = [&](const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout) {
        // Runs an event loop until the coroutine ends, so the checks can use a plain result.
        return QCoro::waitFor(runner.run(program, arguments, timeout));
    };

    const Platform::ToolResult merged
        = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")}, 10s);
    // A nonzero code still counts as exited; only the exit code tells failure.
    EXPECT_EQ(merged.status, Platform::ToolResult::Status::exited);
    EXPECT_EQ(merged.exitCode, 3);
    EXPECT_EQ(merged.output, "out\nerr\n");

    EXPECT_EQ(run(QStringLiteral("/nonexistent/tool"), {}, 10s).status, Platform::ToolResult::Status::failedToStart);

    // With exec, sleep replaces the shell in the same process, so no separate child can outlive
    // it.
    const Platform::ToolResult slow
        = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo started; exec sleep 30")}, 300ms);
    EXPECT_EQ(slow.status, Platform::ToolResult::Status::timedOut);
    EXPECT_EQ(slow.output, "started\n");

    // An argument is never read by a shell.
    EXPECT_EQ(run(QStringLiteral("/bin/echo"), {QStringLiteral("$(id); `id`")}, 10s).output, "$(id); `id`\n");
}

} // namespace
