// A process's records in /proc, which the child shapes: the program's short
// name and path (any file name it gives a program), its control group (the
// unit it starts a program in) and its environment. The input is cut into
// stat, cgroup, environ and the exe link's target, written as the folder of
// one process below a stand-in for /proc.
#include "fuzzsupport.h"

#include "Platform/linux/proctable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace Platform;

namespace {

constexpr qint64 pid = 4242;

struct Proc
{
    QTemporaryDir root;
    QString folder = root.filePath(QString::number(pid));
    Proc() { FUZZ_CHECK(QDir().mkpath(folder)); }
};

const Proc &proc()
{
    static const Proc made;
    return made;
}

void write(const QList<QByteArray> &records)
{
    const QString folder = proc().folder;
    Fuzz::writeFile(folder + QStringLiteral("/stat"), records[0]);
    Fuzz::writeFile(folder + QStringLiteral("/cgroup"), records[1]);
    Fuzz::writeFile(folder + QStringLiteral("/environ"), records[2]);
    const QByteArray exe = QFile::encodeName(folder + QStringLiteral("/exe"));
    ::unlink(exe.constData());
    // A link's target holds no zero byte and is never empty.
    const QByteArray target = records[3].left(records[3].indexOf('\0'));
    if (!target.isEmpty())
        FUZZ_CHECK(::symlink(target.constData(), exe.constData()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> records = Fuzz::parts(Fuzz::bytes(data, size), 4);
    write(records);

    ProcTable table(proc().root.path());
    const std::optional<ProcessRecord> read = table.read(pid);
    const ProcTable::Changes first = table.update(ProcTable::Pass::Full);
    // The table and a single read agree.
    FUZZ_CHECK(first.read == (read ? QList<qint64>{pid} : QList<qint64>()));
    FUZZ_CHECK(first.ended.isEmpty());
    if (!read)
        return 0;
    const ProcessRecord &listed = table.processes().value(pid);
    FUZZ_CHECK(listed.startTime == read->startTime && listed.command == read->command
               && listed.programPath == read->programPath && listed.cgroup == read->cgroup
               && listed.launchedDesktopId == read->launchedDesktopId
               && listed.loaderVariables == read->loaderVariables);

    // Nothing changed: the next passes read nothing afresh.
    const ProcTable::Changes second = table.update(ProcTable::Pass::Full);
    FUZZ_CHECK(second.read.isEmpty() && second.ended.isEmpty());
    FUZZ_CHECK(table.checkPrograms().read.isEmpty() && table.confirm({pid}).read.isEmpty());

    // The short name is what the parentheses hold; the program's file name
    // and the unit are single path components.
    FUZZ_CHECK(records[0].contains('(' + read->command + ')'));
    FUZZ_CHECK(read->programPath.isEmpty() || !read->executable.contains(u'/'));
    FUZZ_CHECK(!read->unit().contains(u'/'));
    // Only an environment that names a loader variable makes the loader's.
    FUZZ_CHECK(!read->loaderVariables || records[2].contains("LD_"));
    // A launcher's desktop file names an entry by its file name.
    if (const auto &desktopId = read->launchedDesktopId) {
        FUZZ_CHECK(!desktopId->isEmpty() && !desktopId->contains(u'/'));
        FUZZ_CHECK(desktopId->contains(QChar::ReplacementCharacter)
                   || records[2].contains(QFile::encodeName(*desktopId) + ".desktop"));
    }
    return 0;
}
