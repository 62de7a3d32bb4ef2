/*
 * Exercises the diagnostic log through the file it leaves behind: line format, escaped line
 * breaks, trimming by size, order under several threads, the choice of file name, and lines logged
 * just before a process ends. The log path is shared by the whole process, so the fixture points
 * it into a temporary folder and restores it afterwards. Diag::flush comes before direct access to
 * the file, so that lines logged earlier are in it.
 */
#include "base/diag.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// Points the log at a file of its own for one test and back afterwards.
class DiagFile : public ::testing::Test
{
protected:
    // The flush runs while the old path is still set, so that earlier lines belong to that file
    // and not to this test's.
    void SetUp() override
    {
        m_previous = Diag::logFile();
        Diag::flush();
        Diag::setLogFile(path());
    }
    // The temporary folder goes only when the fixture is destroyed, after this method, so the last
    // flush still has a place to write.
    void TearDown() override
    {
        Diag::flush();
        Diag::setLogFile(m_previous);
    }
    QString path() const { return m_dir.filePath(QStringLiteral("Logs/Carmadel/diagnostic-dev.log")); }
    // A file that cannot be opened gives empty bytes, which shows up as a failed comparison in the
    // calling test.
    QByteArray contents()
    {
        Diag::flush();
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // QFile::open creates no folders, so one logged line makes the logger create them first.
    // Truncate then drops that line, leaving exactly the given bytes.
    void writeFile(const QByteArray &bytes)
    {
        Diag::log(QStringLiteral("MAKE"), QStringLiteral("folder"));
        Diag::flush();
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    QString m_previous;
};
}

TEST_F(DiagFile, WritesOneLinePerCallInTheExactFormat)
{
    Diag::log(QStringLiteral("APP_START"), QStringLiteral("version 1.0 — héllo"));
    Diag::log(QStringLiteral("EMPTY"), QString());
    const QList<QByteArray> lines = contents().split('\n');
    // Two lines that both end in a line feed split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    static const QRegularExpression format(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z APP_START version 1\.0 — héllo$)"));
    EXPECT_TRUE(format.match(QString::fromUtf8(lines[0])).hasMatch()) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith("Z EMPTY ")) << lines[1].constData();
}

TEST_F(DiagFile, LineBreaksInAMessageCannotForgeLines)
{
    Diag::log(QStringLiteral("CMD_RESULT"), QStringLiteral("a\nb\r\n2026-01-01T00:00:00.000Z FAKE x"));
    const QByteArray text = contents();
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_TRUE(text.contains(R"(CMD_RESULT a\nb\r\n2026-01-01T00:00:00.000Z FAKE x)"));
}

TEST_F(DiagFile, CutsToTheLast256000BytesOnlyBeyond512000)
{
    struct Case
    {
        qsizetype size;
        qsizetype keptBeforeLine;
    };
    // A file of exactly 512000 bytes stays whole; one byte more leaves 256000 old bytes, and the
    // new line follows them.
    for (const Case c : {Case{512000, 512000}, Case{512001, 256000}}) {
        QByteArray bytes(c.size, 'x');
        bytes[c.size - 256000] = 'K'; // the first byte that a cut keeps
        writeFile(bytes);
        Diag::log(QStringLiteral("NEXT"), QStringLiteral("line"));
        const QByteArray after = contents();
        EXPECT_EQ(after.indexOf(" NEXT line\n"), after.size() - qsizetype(sizeof(" NEXT line\n") - 1));
        // The first line feed from the kept bytes onward is the last byte of the file, so exactly
        // one line was added.
        EXPECT_EQ(after.size() - after.indexOf('\n', c.keptBeforeLine), 1) << c.size;
        EXPECT_EQ(after.left(c.keptBeforeLine), bytes.right(c.keptBeforeLine)) << c.size;
    }
}

TEST_F(DiagFile, LinesFromSeveralThreadsAllArriveInOrderPerThread)
{
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                Diag::log(QStringLiteral("T%1").arg(t), QString::number(i));
        });
    }
    for (auto &worker : workers)
        worker.join();
    int next[threads] = {};
    int total = 0;
    for (const QByteArray &line : contents().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(' ');
        ASSERT_EQ(parts.size(), 3);
        const int t = parts[1].mid(1).toInt();
        // Threads may interleave freely, but the numbers of one thread must count up from 0
        // without a gap.
        EXPECT_EQ(parts[2].toInt(), next[t]++);
        ++total;
    }
    // Catches lines lost at a thread's end, which leave no gap in the numbers.
    EXPECT_EQ(total, threads * perThread);
}

TEST(Diag, FileNameFollowsTheBundle)
{
    EXPECT_EQ(Diag::fileName(QStringLiteral("com.carmadel.mac")), QStringLiteral("diagnostic.log"));
    EXPECT_EQ(Diag::fileName(QStringLiteral("com.carmadel.mac.dev")), QStringLiteral("diagnostic-dev.log"));
    EXPECT_EQ(Diag::fileName(QString()), QStringLiteral("diagnostic-dev.log"));
}

TEST(Diag, LinesLoggedRightBeforeExitReachTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("exit.log"));
    QProcess helper;
    // Needs a process of its own, since what counts is what remains in the file once main has
    // returned.
    helper.start(QStringLiteral(DIAG_EXIT_HELPER), {file});
    ASSERT_TRUE(helper.waitForFinished(30000));
    ASSERT_EQ(helper.exitCode(), 0);
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_EQ(text.count('\n'), 1001);
    EXPECT_TRUE(text.endsWith(" APP_EXIT last\n"));
}
