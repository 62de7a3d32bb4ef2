#include "Platform/linux/proctable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <utility>

using Platform::ProcTable;

namespace {

// A /proc folder in a temporary folder: each process its status line and the
// link to its program.
class FakeProc
{
public:
    QString path() const { return m_root.path(); }

    void add(qint64 pid, char state, int threads, const QString &program, quint64 flags = 0)
    {
        const QString dir = m_root.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(dir));
        setState(pid, state, threads, flags);
        QFile::remove(dir + QStringLiteral("/exe"));
        // No program: one the kernel does not show.
        if (!program.isEmpty()) {
            ASSERT_TRUE(QFile::link(program, dir + QStringLiteral("/exe")));
        }
    }

    // Rewrites the status line alone: the folder stays as it was.
    void setState(qint64 pid, char state, int threads, quint64 flags = 0)
    {
        QFile stat(m_root.filePath(QString::number(pid) + QStringLiteral("/stat")));
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // state, parent, 4 fields, flags, 10 fields, threads, 1 field, start
        // time, 2 more
        stat.write(QByteArray::number(pid) + " (sh) " + state + " 1" + QByteArray(" 0").repeated(4) + ' '
                   + QByteArray::number(flags) + QByteArray(" 0").repeated(10) + ' ' + QByteArray::number(threads)
                   + " 0 100 0 0\n");
    }

    // The process is reaped; its folder is kept apart, so that a later
    // process at its pid gets a folder of its own.
    void reap(qint64 pid)
    {
        ASSERT_TRUE(QDir(m_root.path()).rename(QString::number(pid), QStringLiteral("reaped-%1").arg(pid)));
    }

private:
    QTemporaryDir m_root;
};

} // namespace

TEST(ProcTable, ZombiesAreNotRunningProcesses)
{
    struct Case
    {
        qint64 pid;
        char state;
        int threads;
        bool running;
        QString program = QStringLiteral("/bin/sh");
        quint64 flags = 0;
    };
    constexpr quint64 ending = 0x4;
    const Case cases[] = {
        {101, 'S', 1, true},
        {102, 'R', 4, true},
        {103, 'Z', 1, false},
        {104, 'X', 1, false},
        // its first thread ended, the others run on
        {105, 'Z', 3, true},
        // its program hidden by the kernel
        {106, 'S', 1, true, {}},
        // its program gone as it ends, before it turns into a zombie
        {107, 'R', 1, false, {}, ending},
        {108, 'R', 1, true, QStringLiteral("/bin/sh"), ending},
    };
    FakeProc proc;
    for (const Case &c : cases)
        proc.add(c.pid, c.state, c.threads, c.program, c.flags);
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

TEST(ProcTable, AFullLookReadsNoZombieAgainWhileItKeepsItsFolder)
{
    FakeProc proc;
    proc.add(200, 'S', 1, QStringLiteral("/bin/sh"));
    const QList<qint64> zombies = [] {
        QList<qint64> pids;
        for (qint64 pid = 300; pid < 600; ++pid)
            pids.append(pid);
        return pids;
    }();
    for (const qint64 pid : zombies)
        proc.add(pid, 'Z', 1, QStringLiteral("/bin/sh"));
    ProcTable table(proc.path());
    table.update(ProcTable::Pass::Full);
    EXPECT_EQ(table.processes().keys(), QList<qint64>{200});

    // Were a zombie's status read again, it would now show a running process.
    for (const qint64 pid : zombies)
        proc.setState(pid, 'S', 1);
    for (const auto pass : {ProcTable::Pass::Full, ProcTable::Pass::NewOnly, ProcTable::Pass::Full}) {
        EXPECT_TRUE(table.update(pass).read.isEmpty());
        EXPECT_EQ(table.processes().keys(), QList<qint64>{200});
    }

    // A process that gets a reaped zombie's pid is read.
    proc.reap(300);
    proc.add(300, 'S', 1, QStringLiteral("/bin/sh"));
    EXPECT_EQ(table.update(ProcTable::Pass::Full).read, QList<qint64>{300});
}

TEST(ProcTable, RealZombiesAreNeverInTheTable)
{
    // A table that looked before they were left finds them among hundreds of
    // new processes, which it reads side by side.
    ProcTable lookedBefore(QStringLiteral("/proc"));
    lookedBefore.update(ProcTable::Pass::Full);
    QProcess parent;
    parent.start(QStringLiteral(WORKSPACE_TEST_APP),
                 {QStringLiteral("--zombies"), QStringLiteral("300"), QStringLiteral("zombie")});
    ASSERT_TRUE(parent.waitForReadyRead(30000));
    ProcTable full(QStringLiteral("/proc"));
    ProcTable quick(QStringLiteral("/proc"));
    const std::pair<ProcTable *, ProcTable::Pass> looks[] = {
        {&full, ProcTable::Pass::Full}, {&quick, ProcTable::Pass::NewOnly}, {&lookedBefore, ProcTable::Pass::NewOnly}};
    for (const auto &[table, pass] : looks) {
        table->update(pass);
        ASSERT_TRUE(table->processes().contains(parent.processId()));
        for (const Platform::ProcessRecord &process : table->processes())
            EXPECT_NE(process.parent, parent.processId()) << process.pid << ' ' << process.command.constData();
    }
    parent.closeWriteChannel();
    EXPECT_TRUE(parent.waitForFinished(30000));
}

TEST(ProcTable, TheKernelsOwnThreadsAreNoUsersProcesses)
{
    constexpr quint64 kernelThread = 0x00200000;
    FakeProc proc;
    proc.add(2, 'S', 1, QStringLiteral("/bin/sh"), kernelThread);
    proc.add(4240, 'S', 1, QStringLiteral("/bin/sh"));
    ProcTable table(proc.path());
    table.update(ProcTable::Pass::Full);
    EXPECT_EQ(table.processes().keys(), QList<qint64>{4240});
    EXPECT_FALSE(table.read(2));
    proc.add(3, 'S', 1, QStringLiteral("/bin/sh"), kernelThread);
    EXPECT_TRUE(table.update(ProcTable::Pass::NewOnly).read.isEmpty());
    EXPECT_EQ(table.processes().keys(), QList<qint64>{4240});
}

TEST(ProcTable, SixteenProgramChecksNoticeEveryProcessThatRunsAnotherProgram)
{
    // The short name stays the same, as when a program is run through a link
    // named like the shell it replaces.
    FakeProc proc;
    QList<qint64> pids;
    for (qint64 pid = 4240; pid < 4256; ++pid) {
        pids.append(pid);
        proc.add(pid, 'S', 1, QStringLiteral("/bin/sh"));
    }
    ProcTable table(proc.path());
    table.update(ProcTable::Pass::Full);
    for (const qint64 pid : pids)
        proc.add(pid, 'S', 1, QStringLiteral("/opt/example/game"));

    QList<qint64> readAgain;
    for (int check = 0; check < 16; ++check)
        readAgain += table.checkPrograms().read;
    std::sort(readAgain.begin(), readAgain.end());
    EXPECT_EQ(readAgain, pids);
    for (const qint64 pid : pids) {
        EXPECT_EQ(table.processes().value(pid).executable, QStringLiteral("game"));
        EXPECT_EQ(table.processes().value(pid).command, QByteArray("sh"));
    }
    // Every process at once.
    for (const qint64 pid : pids)
        proc.add(pid, 'S', 1, QStringLiteral("/bin/sh"));
    EXPECT_EQ(table.checkPrograms(ProcTable::Check::every).read.size(), pids.size());
}

TEST(ProcTable, AProcessReadLatelyIsCheckedSoonAfter)
{
    // A launcher read as it started replaces itself with its game after
    // some checks. It is checked 1, 2, 4, 8 and 16 checks after it was read,
    // and in its turn: its pid's is the 12th check.
    struct Case
    {
        int execAfterChecks;
        int noticedAtCheck;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{5, 8}, Case{9, 12}, Case{12, 16}}) {
        FakeProc proc;
        proc.add(4240, 'S', 1, QStringLiteral("/bin/sh"));
        ProcTable table(proc.path());
        table.update(ProcTable::Pass::Full);
        proc.add(4251, 'S', 1, QStringLiteral("/bin/sh"));
        ASSERT_EQ(table.update(ProcTable::Pass::Full).read, QList<qint64>{4251});
        int noticedAt = 0;
        for (int check = 1; check <= 16 && !noticedAt; ++check) {
            if (check == c.execAfterChecks + 1)
                proc.add(4251, 'S', 1, QStringLiteral("/usr/games/game"));
            if (table.checkPrograms().read.contains(4251))
                noticedAt = check;
        }
        EXPECT_EQ(noticedAt, c.noticedAtCheck) << "replaced after " << c.execAfterChecks << " checks";
    }
}

TEST(ProcTable, AProcessAQuickLookFoundTakesItsTurnInTheProgramChecks)
{
    // On the kernel's /proc a quick look reads only the processes started
    // since the last look: one it finds is checked in its turn long after it
    // was read, like the processes the table held before.
    ProcTable table(QStringLiteral("/proc"));
    table.update(ProcTable::Pass::Full);
    table.checkPrograms();
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line; exec cat")});
    ASSERT_TRUE(shell.waitForStarted());
    const qint64 pid = shell.processId();
    ASSERT_TRUE(table.update(ProcTable::Pass::NewOnly).read.contains(pid));
    for (int check = 0; check < 17; ++check)
        table.checkPrograms();

    // The shell runs cat in its place, which echoes the next line.
    shell.write("exec\necho\n");
    ASSERT_TRUE(shell.waitForReadyRead(30000));
    QList<qint64> readAgain;
    for (int check = 0; check < 16; ++check)
        readAgain += table.checkPrograms().read;
    EXPECT_TRUE(readAgain.contains(pid));
    EXPECT_EQ(table.processes().value(pid).executable, QStringLiteral("cat"));
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(30000));
}

TEST(ProcTable, AProcessFirstSeenUnderAnotherUserIsReadOnceItBecomesThisUsers)
{
    FakeProc proc;
    proc.add(4250, 'S', 1, QStringLiteral("/bin/sh"));
    const QByteArray folder = QFile::encodeName(proc.path() + QStringLiteral("/4250"));
    if (::chown(folder.constData(), ::getuid() + 4242, gid_t(-1)) != 0)
        GTEST_SKIP() << "a folder cannot be given to another user here";
    ProcTable table(proc.path());
    table.update(ProcTable::Pass::Full);
    EXPECT_FALSE(table.processes().contains(4250));

    ASSERT_EQ(::chown(folder.constData(), ::getuid(), gid_t(-1)), 0);
    QList<qint64> readAgain;
    for (int check = 0; check < 16; ++check)
        readAgain += table.checkPrograms().read;
    EXPECT_EQ(readAgain, QList<qint64>{4250});
    EXPECT_TRUE(table.processes().contains(4250));
}
