// A desktop entry the child wrote (~/.local/share/applications): it only adds
// an app, and never renames, hides or takes the programs of the system's. The
// input is read as the user's entry of an id of its own and of the system
// app's id; its first line is also read as the name of a systemd unit, which
// the child chooses when it starts a program in one.
#include "desktopcomputer.h"
#include "fuzzsupport.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    if (const auto desktopId = DesktopEntries::desktopIdOfUnit(QString::fromUtf8(input.left(input.indexOf('\n')))))
        FUZZ_CHECK(input.startsWith("app-") && !desktopId->isEmpty());

    const Fuzz::DesktopComputer &at = Fuzz::DesktopComputer::instance();
    const QString own = QStringLiteral("org.example.Own");
    const QString applications = at.user + QStringLiteral("/applications/");
    Fuzz::writeFile(applications + at.fixed.desktopId + QStringLiteral(".desktop"), input);
    Fuzz::writeFile(applications + own + QStringLiteral(".desktop"), input);
    const DesktopEntries entries(DesktopFolders({at.system}, {at.user}), at.files);
    at.checkEntries(entries, own);
    // Only the user's own entry may run the system app's program as well.
    for (const DesktopApp &app : entries.userEntriesRunning(at.fixed.programs.constFirst()))
        FUZZ_CHECK(app.desktopId == own);
    for (const DesktopApp &app : entries.systemEntriesRunning(at.fixed.programs.constFirst()))
        FUZZ_CHECK(app.desktopId == at.fixed.desktopId);
    return 0;
}
