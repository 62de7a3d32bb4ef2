/*
 * Checks the messages of failed update steps, with a fake runner in place of real tools and a
 * small file for the digest. A helper turns a thrown failure into its text, so each case is a
 * single comparison and success reads as no value.
 */
#include "Update/updatetools.h"
#include "Platform/fake/faketoolrunner.h"
#include "Update/updatefailure.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Drops the task's result and catches UpdateFailure alone; another exception passes through to the
// test. The task is a parameter of the inner coroutine and not a capture, so it lives in the
// coroutine's own frame.
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task)
{
    return QCoro::waitFor([](QCoro::Task<T> running) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(running);
        } catch (const UpdateFailure &failure) {
            co_return QString(failure.message);
        }
        co_return std::nullopt;
    }(std::move(task)));
}

TEST(UpdateTools, ToolFailureNamesTheToolAndTheEndOfItsOutput)
{
    Platform::FakeToolRunner runner;
    // Of these 300 bytes the message keeps the last 200, hence 50 times a and 150 times b below.
    const QByteArray printed = QByteArray(150, 'a') + QByteArray(150, 'b');
    runner.script = [&](const Platform::FakeToolRunner::Call &) {
        return Platform::ToolResult{Platform::ToolResult::Status::exited, 1, printed, {}};
    };
    const UpdateTools tools(runner, {});

    EXPECT_EQ(failureOf(tools.run(QStringLiteral("/usr/bin/tar"), {})),
              QStringLiteral("Verification step failed (tar): ") + QString(50, u'a') + QString(150, u'b'));
    EXPECT_EQ(runner.timeouts.value(0), UpdateTools::toolTimeout);

    // A tool that can't be started gives the system's error without the "Verification step failed"
    // prefix.
    runner.unavailable = true;
    EXPECT_EQ(failureOf(tools.run(QStringLiteral("/usr/bin/tar"), {})),
              QStringLiteral("execve: No such file or directory"));
}

TEST(UpdateTools, MissingAppFailsBeforeAnyToolRuns)
{
    Platform::FakeToolRunner runner;
    const UpdateTools tools(runner, {});
    EXPECT_EQ(failureOf(tools.verifyApp(QStringLiteral("/nonexistent/Carmadel"), QStringLiteral("1.1.0"))),
              QStringLiteral("The update package has no Carmadel folder."));
    // The folder is looked for first, so a missing one costs no process.
    EXPECT_TRUE(runner.calls.isEmpty());
}

TEST(UpdateTools, DigestChecksSizeFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("abc");
    // Closing writes out the buffer; before that the file could still measure 0 bytes instead of
    // 3.
    file.close();
    const QString abc = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    EXPECT_EQ(failureOf(UpdateTools::checkDigest(path, 3, abc)), std::nullopt);
    // The digest is right and only the size is off by one, so the size check alone must refuse it.
    EXPECT_EQ(failureOf(UpdateTools::checkDigest(path, 4, abc)),
              QStringLiteral("Download size doesn't match; not installing."));
    // The same digest in capitals is refused: the comparison heeds case and expects lower-case
    // hex.
    EXPECT_EQ(failureOf(UpdateTools::checkDigest(path, 3, abc.toUpper())),
              QStringLiteral("Download checksum (SHA-256) doesn't match; not installing."));
    EXPECT_EQ(QCoro::waitFor(UpdateTools::sha256Hex(path)), abc);
    // A missing file gets its own message and isn't taken for one of the wrong size.
    EXPECT_EQ(failureOf(UpdateTools::checkDigest(path + u'x', 3, abc)), QStringLiteral("No such file: ") + path + u'x');
}

} // namespace
