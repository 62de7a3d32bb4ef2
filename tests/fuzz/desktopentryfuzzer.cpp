// A desktop entry the child wrote (~/.local/share/applications), read as the
// user's entry of an id of its own: an app of that id, or none, that runs only
// whole paths. (That a user's entry never renames, hides or takes the programs
// of the system's is checked once with a fixed entry: the reader skips an id
// the system has before it reads the file.) The input's first line is also
// read as the name of a systemd unit, which the child chooses when it starts a
// program in one.
#include "desktopcomputer.h"
#include "fuzzsupport.h"

#include <QDir>

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    if (const auto desktopId = DesktopEntries::desktopIdOfUnit(QString::fromUtf8(input.left(input.indexOf('\n')))))
        FUZZ_CHECK(input.startsWith("app-") && !desktopId->isEmpty());

    const Fuzz::DesktopComputer &at = Fuzz::DesktopComputer::instance();
    const QString own = QStringLiteral("org.example.Own");
    Fuzz::writeFile(at.own + QStringLiteral("/applications/") + own + QStringLiteral(".desktop"), input);
    const DesktopEntries entries(DesktopFolders({}, {at.own}), at.files);
    const QList<DesktopApp> apps = entries.apps();
    FUZZ_CHECK(apps.size() <= 1 && !entries.systemEntry(own));
    for (const DesktopApp &app : apps) {
        FUZZ_CHECK(app.desktopId == own && !app.helper);
        app.nameFor(QStringLiteral("sr_RS.UTF-8@latin"));
        // Whole paths with every link resolved, each once, by which the
        // entry is found.
        for (const QString &program : app.programs) {
            FUZZ_CHECK(program.startsWith(u'/') && QDir::cleanPath(program) == program
                       && app.programs.count(program) == 1);
            FUZZ_CHECK(entries.userEntriesRunning(program).size() == 1);
        }
    }
    return 0;
}
