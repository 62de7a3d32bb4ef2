/*
 * Runs external programs, either as a coroutine that collects the output and the way the program
 * ended, or detached with nothing kept but whether it started. A run passes through lookup, start
 * and wait, and returns at the first step that fails with a status and an error text.
 */
#include "qprocesstoolrunner.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace Platform {

// Taken by value, so the coroutine owns its copies while it is suspended and the caller's strings
// may be gone.
QCoro::Task<ToolResult> QProcessToolRunner::run(QString program, QStringList arguments,
                                                std::chrono::milliseconds timeout)
{
    const auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A tool that reads its input meets the end of file at once instead of waiting until the
    // timeout.
    process->setStandardInputFile(QProcess::nullDevice());
    ToolResult result;
    // QProcess reports a program that cannot start only once its start wait
    // runs out: look for it first.
    const QString path = program.startsWith(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable() || QFileInfo(path).isDir()) {
        result.status = ToolResult::Status::failedToStart;
        result.errorText = QStringLiteral("%1: no such program").arg(program);
        co_return result;
    }
    if (!co_await qCoro(process.get()).start(program, arguments, QIODevice::ReadOnly, timeout)) {
        result.status = ToolResult::Status::failedToStart;
        result.errorText = process->errorString();
        co_return result;
    }
    // The timeout applies anew here, so start and run together may take up to twice as long.
    if (!co_await qCoro(process.get()).waitForFinished(timeout)) {
        process->kill();
        // kill only sends the signal; this wait gives the process time to end before its QProcess
        // is destroyed.
        co_await qCoro(process.get()).waitForFinished(std::chrono::seconds(5));
        result.status = ToolResult::Status::timedOut;
        result.errorText = process->errorString();
        result.output = process->readAll();
        co_return result;
    }
    result.output = process->readAll();
    if (process->exitStatus() == QProcess::CrashExit) {
        result.status = ToolResult::Status::crashed;
        result.errorText = process->errorString();
    } else {
        result.exitCode = process->exitCode();
    }
    co_return result;
}

bool QProcessToolRunner::startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace Platform
