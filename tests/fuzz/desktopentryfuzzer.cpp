// A desktop entry or D-Bus service file. The child may write entries of its
// own (~/.local/share/applications); they only add apps and never rename, hide
// or take the programs of the system's. The input is read as the user's entry
// for an id the system has, as the user's entry of an id of its own, and as a
// system service file; its first line is also read as the name of a systemd
// unit, which the child chooses when it starts a program in one.
#include "fuzzsupport.h"

#include "Platform/linux/desktopentries.h"
#include "Platform/linux/programfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace Platform;

namespace {

// A computer below a temporary folder with one system app,
// org.example.Fixed, running /usr/bin/fixed.
struct Computer
{
    QTemporaryDir root;
    QString system = root.filePath(QStringLiteral("usr/share"));
    QString user = root.filePath(QStringLiteral("home/share"));
    ProgramFiles files{root.path()};
    DesktopApp fixed;

    Computer()
    {
        for (const char *folder : {"usr/bin", "usr/share/applications", "usr/share/dbus-1/services",
                                   "home/share/applications"})
            FUZZ_CHECK(QDir(root.path()).mkpath(QLatin1String(folder)));
        Fuzz::writeFile(root.filePath(QStringLiteral("usr/bin/fixed")), "#!/bin/sh\n");
        Fuzz::writeFile(system + QStringLiteral("/applications/org.example.Fixed.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Fixed\nName[vi]=Cố định\nExec=fixed %U\n");
        const DesktopEntries entries(DesktopFolders({system}), files);
        FUZZ_CHECK(entries.apps().size() == 1);
        fixed = entries.apps().constFirst();
        FUZZ_CHECK(fixed.programs == QStringList{QStringLiteral("/usr/bin/fixed")});
    }
};

Computer &computer()
{
    static Computer made;
    return made;
}

void checkUnitName(const QString &unit)
{
    const auto desktopId = DesktopEntries::desktopIdOfUnit(unit);
    if (!desktopId)
        return;
    FUZZ_CHECK(unit.startsWith(QStringLiteral("app-")) && !desktopId->isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    Computer &at = computer();
    checkUnitName(QString::fromUtf8(input.left(input.indexOf('\n'))));

    const QString applications = at.user + QStringLiteral("/applications/");
    Fuzz::writeFile(applications + QStringLiteral("org.example.Fixed.desktop"), input);
    Fuzz::writeFile(applications + QStringLiteral("org.example.Own.desktop"), input);
    const QString service = at.system + QStringLiteral("/dbus-1/services/org.example.Service.service");
    Fuzz::writeFile(service, input);
    const DesktopEntries entries(DesktopFolders({at.system}, {at.user}), at.files);
    QFile::remove(service);

    // The system's app stays as it is, listed once; services of other names
    // are hidden helpers.
    const QList<DesktopApp> apps = entries.apps();
    FUZZ_CHECK(entries.systemEntry(QStringLiteral("org.example.Fixed")).has_value());
    const DesktopApp fixed = *entries.systemEntry(QStringLiteral("org.example.Fixed"));
    FUZZ_CHECK(fixed.name == at.fixed.name && fixed.localizedNames == at.fixed.localizedNames
               && fixed.hidden == at.fixed.hidden && fixed.programs.startsWith(at.fixed.programs.constFirst()));
    FUZZ_CHECK(std::count_if(apps.cbegin(), apps.cend(), [](const DesktopApp &app) {
                   return app.desktopId == u"org.example.Fixed";
               }) == 1);
    for (const DesktopApp &app : apps) {
        FUZZ_CHECK(app.helper || app.desktopId == u"org.example.Fixed" || app.desktopId == u"org.example.Own");
        FUZZ_CHECK(!app.helper || app.hidden);
        app.nameFor(QStringLiteral("sr_RS.UTF-8@latin"));
        // Programs are whole paths with every link resolved, each once.
        for (const QString &program : app.programs)
            FUZZ_CHECK(program.startsWith(u'/') && QDir::cleanPath(program) == program
                       && app.programs.count(program) == 1);
    }
    // The user's own entry runs nothing of the system's app.
    for (const DesktopApp &own : entries.userEntriesRunning(QStringLiteral("/usr/bin/fixed")))
        FUZZ_CHECK(own.desktopId == u"org.example.Own");
    for (const DesktopApp &running : entries.systemEntriesRunning(QStringLiteral("/usr/bin/fixed")))
        FUZZ_CHECK(running.desktopId == u"org.example.Fixed" || running.helper);
    return 0;
}
