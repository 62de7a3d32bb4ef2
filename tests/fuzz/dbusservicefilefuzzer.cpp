// A D-Bus service file of the system (dbus-1/services), read with the desktop
// entries: a service of an app's own name adds its program to the app, any
// other is a hidden helper; no service renames or hides an app.
#include "desktopcomputer.h"
#include "fuzzsupport.h"

#include <QDir>
#include <QFile>

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Fuzz::DesktopComputer &at = Fuzz::DesktopComputer::instance();
    static const QString services = at.system + QStringLiteral("/dbus-1/services");
    static const bool made = QDir().mkpath(services);
    FUZZ_CHECK(made);
    const QString service = services + QStringLiteral("/org.example.Service.service");
    Fuzz::writeFile(service, Fuzz::bytes(data, size));
    const DesktopEntries entries(DesktopFolders({at.system}), at.files);
    QFile::remove(service);
    at.checkEntries(entries);
    for (const DesktopApp &app : entries.systemEntriesRunning(at.fixed.programs.constFirst()))
        FUZZ_CHECK(app.desktopId == at.fixed.desktopId || app.helper);
    return 0;
}
