/*
 * Lays out a small computer below a temporary folder, reads its system entry alone as the
 * reference, and holds later readings against that. The files must be written before the first
 * reading, and `fixed` set before checkEntries runs, since it compares with it.
 */
#include "desktopcomputer.h"

#include "fuzzsupport.h"

#include <QDir>

#include <algorithm>

using Platform::DesktopApp;
using Platform::DesktopEntries;
using Platform::DesktopFolders;

namespace Fuzz {

DesktopComputer &DesktopComputer::instance()
{
    static DesktopComputer made;
    return made;
}

DesktopComputer::DesktopComputer()
    : system(m_root.filePath(QStringLiteral("usr/share")))
    , user(m_root.filePath(QStringLiteral("home/share")))
    , own(m_root.filePath(QStringLiteral("home/own")))
    , files(m_root.path())
{
    // Comes first because writeFile opens a file but makes no folders.
    for (const char *folder : {"usr/bin", "usr/share/applications", "home/share/applications", "home/own/applications"})
        FUZZ_CHECK(QDir(m_root.path()).mkpath(QLatin1String(folder)));
    writeFile(m_root.filePath(QStringLiteral("usr/bin/fixed")), "#!/bin/sh\n");
    writeFile(system + QStringLiteral("/applications/org.example.Fixed.desktop"),
              "[Desktop Entry]\nType=Application\nName=Fixed\nName[vi]=Cố định\nExec=fixed %U\n");
    // The same file name gives the same id, so a reader that let the user's entry win would fail
    // the last check below.
    writeFile(user + QStringLiteral("/applications/org.example.Fixed.desktop"),
              "[Desktop Entry]\nType=Application\nName=Renamed\nHidden=true\nExec=/bin/sh\n");
    const DesktopEntries entries(DesktopFolders({system}), files);
    FUZZ_CHECK(entries.apps().size() == 1);
    fixed = entries.apps().constFirst();
    // Programs are named as seen from inside the root, without the temporary folder's path or the
    // %U argument.
    FUZZ_CHECK(fixed.programs == QStringList{QStringLiteral("/usr/bin/fixed")});
    checkEntries(DesktopEntries(DesktopFolders({system}, {user}), files));
}

void DesktopComputer::checkEntries(const DesktopEntries &entries) const
{
    const auto kept = entries.systemEntry(fixed.desktopId);
    // Only the first program is fixed: a D-Bus service of the app's name may add others after it.
    FUZZ_CHECK(kept && kept->name == fixed.name && kept->localizedNames == fixed.localizedNames
               && kept->hidden == fixed.hidden && kept->programs.startsWith(fixed.programs.constFirst()));
    const QList<DesktopApp> apps = entries.apps();
    FUZZ_CHECK(std::count_if(apps.cbegin(), apps.cend(),
                             [this](const DesktopApp &app) { return app.desktopId == fixed.desktopId; })
               == 1);
    for (const DesktopApp &app : apps) {
        FUZZ_CHECK(app.helper || app.desktopId == fixed.desktopId);
        FUZZ_CHECK(!app.helper || app.hidden);
        app.nameFor(QStringLiteral("sr_RS.UTF-8@latin"));
        // cleanPath works on the text alone: "/usr/../bin/sh" would become "/bin/sh" and fail.
        for (const QString &program : app.programs)
            FUZZ_CHECK(program.startsWith(u'/') && QDir::cleanPath(program) == program
                       && app.programs.count(program) == 1);
    }
}

} // namespace Fuzz
