#include "Platform/linux/proctable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using Platform::ProcTable;

namespace {

// A /proc folder in a temporary folder: each process its status line and the
// link to its program.
class FakeProc
{
public:
    QString path() const { return m_root.path(); }

    void add(qint64 pid, char state, int threads, const QString &program)
    {
        const QString dir = m_root.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile stat(dir + QStringLiteral("/stat"));
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // state, parent, 15 fields, threads, 1 field, start time, 2 more
        stat.write(QByteArray::number(pid) + " (sh) " + state + " 1" + QByteArray(" 0").repeated(15) + ' '
                   + QByteArray::number(threads) + " 0 100 0 0\n");
        QFile::remove(dir + QStringLiteral("/exe"));
        ASSERT_TRUE(QFile::link(program, dir + QStringLiteral("/exe")));
    }

private:
    QTemporaryDir m_root;
};

} // namespace

TEST(ProcTable, ZombiesAreNotRunningProcesses)
{
    struct Case { qint64 pid; char state; int threads; bool running; };
    const Case cases[] = {
        {101, 'S', 1, true},
        {102, 'R', 4, true},
        {103, 'Z', 1, false},
        {104, 'X', 1, false},
        // its first thread ended, the others run on
        {105, 'Z', 3, true},
    };
    FakeProc proc;
    for (const Case &c : cases)
        proc.add(c.pid, c.state, c.threads, QStringLiteral("/bin/sh"));
    for (const auto pass : {ProcTable::Pass::Full, ProcTable::Pass::NewOnly}) {
        ProcTable table(proc.path());
        table.update(pass);
        for (const Case &c : cases) {
            EXPECT_EQ(table.processes().contains(c.pid), c.running) << c.pid;
            EXPECT_EQ(table.read(c.pid).has_value(), c.running) << c.pid;
        }
    }

    // A known process that ends drops out at the next look at it.
    ProcTable table(proc.path());
    table.update(ProcTable::Pass::Full);
    proc.add(101, 'Z', 1, QStringLiteral("/bin/sh"));
    EXPECT_EQ(table.update(ProcTable::Pass::Full).ended, QList<qint64>{101});
}

TEST(ProcTable, RealZombiesAreNeverInTheTable)
{
    QProcess parent;
    parent.start(QStringLiteral(WORKSPACE_TEST_APP),
                 {QStringLiteral("--zombies"), QStringLiteral("300"), QStringLiteral("zombie")});
    ASSERT_TRUE(parent.waitForReadyRead(30000));
    for (const auto pass : {ProcTable::Pass::Full, ProcTable::Pass::NewOnly}) {
        ProcTable table(QStringLiteral("/proc"));
        table.update(pass);
        ASSERT_TRUE(table.processes().contains(parent.processId()));
        for (const Platform::ProcessRecord &process : table.processes())
            EXPECT_NE(process.parent, parent.processId()) << process.pid << ' ' << process.command.constData();
    }
    parent.closeWriteChannel();
    EXPECT_TRUE(parent.waitForFinished(30000));
}

TEST(ProcTable, FourQuickLooksNoticeEveryProcessThatRunsAnotherProgram)
{
    // The short name stays the same, as when a program is run through a link
    // named like the shell it replaces.
    FakeProc proc;
    const QList<qint64> pids{4240, 4241, 4242, 4243};
    for (const qint64 pid : pids)
        proc.add(pid, 'S', 1, QStringLiteral("/bin/sh"));
    ProcTable table(proc.path());
    table.update(ProcTable::Pass::Full);
    for (const qint64 pid : pids)
        proc.add(pid, 'S', 1, QStringLiteral("/opt/example/game"));

    QList<qint64> readAgain;
    for (int look = 0; look < 4; ++look)
        readAgain += table.update(ProcTable::Pass::NewOnly).read;
    std::sort(readAgain.begin(), readAgain.end());
    EXPECT_EQ(readAgain, pids);
    for (const qint64 pid : pids) {
        EXPECT_EQ(table.processes().value(pid).executable, QStringLiteral("game"));
        EXPECT_EQ(table.processes().value(pid).command, QByteArray("sh"));
    }
}
