#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace Platform {

// How one run of an external tool ended.
struct ToolResult
{
    enum class Status {
        exited,
        // The program could not be started (missing, not executable).
        failedToStart,
        // It ran longer than allowed and was killed.
        timedOut,
        // It ended through a signal.
        crashed,
    };

    Status status = Status::exited;
    // Meaningful when the status is `exited`.
    int exitCode = 0;
    // Standard output and standard error, interleaved as written.
    QByteArray output;
    // Why it did not exit by itself, as the system says it.
    QString errorText;

    bool succeeded() const { return status == Status::exited && exitCode == 0; }
};

// Runs external programs with an argument list (never through a shell) and a
// time limit, without blocking the calling thread.
class ToolRunner
{
public:
    virtual ~ToolRunner() = default;

    virtual QCoro::Task<ToolResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout) = 0;
    // Starts a program that is not waited for and may outlive this process.
    // False when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

} // namespace Platform
