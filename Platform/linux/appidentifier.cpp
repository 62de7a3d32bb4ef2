/*
 * Decides which app a running process belongs to. identify() turns the process's executable path
 * into a program path and sorts it: a path below /app/ goes to flatpakApp(), a program that passes
 * isSystemProgram() to systemApp(). Where neither names an app, claims() gathers the apps the
 * process merely points to, and the result is marked unknown. Nothing is remembered between calls,
 * but the entries and files must outlive this object, which keeps only references to them.
 */
#include "appidentifier.h"

#include "knownprograms.h"
#include "proctable.h"
#include "programfiles.h"

#include <QFile>

namespace Platform {

namespace {

// The kernel adds this to the target of the exe link once the running file has been unlinked or
// replaced.
const QLatin1String replacedSuffix(" (deleted)");

ProcessIdentity::App appOf(const DesktopApp &entry, const QString &program, bool fromUnit)
{
    // The desktop id and the program are both tested, since either alone may reveal a part of the
    // desktop.
    const bool regular = !entry.hidden && !entry.terminal && !entry.helper
        && !KnownPrograms::isDesktopComponent(entry.desktopId) && !KnownPrograms::isDesktopComponent(program);
    return {entry.desktopId, entry.identifier, entry, regular, fromUnit};
}

// The slice a unit runs in: the last but one part of the control group path.
QString sliceOf(const QString &cgroup)
{
    // Skipping empty parts keeps the leading slash from counting: "/a.slice/b.service" has two
    // parts and gives "a.slice".
    const QStringList parts = cgroup.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[parts.size() - 2] : QString();
}

} // namespace

AppIdentifier::AppIdentifier(const DesktopEntries &entries, const ProgramFiles &files, QString procRoot)
    : m_entries(entries), m_files(files), m_procRoot(std::move(procRoot))
{
}

std::optional<ProcessIdentity> AppIdentifier::identify(const ProcessRecord &process) const
{
    QString shown = QFile::decodeName(process.programPath);
    const bool replaced = shown.endsWith(replacedSuffix);
    if (replaced)
        shown.chop(replacedSuffix.size());
    const QString program = m_files.withoutRoot(shown);
    const QString runningFile = m_procRoot + QStringLiteral("/%1/exe").arg(process.pid);
    const auto unitId = DesktopEntries::desktopIdOfUnit(process.unit());

    ProcessIdentity identity;
    // When withoutRoot() gives nothing, the path as shown is still reported, but neither branch
    // below applies, and only the unit and the launcher can add claims.
    identity.program = program.isEmpty() ? shown : program;
    if (program.startsWith(QLatin1String("/app/"))) {
        // A Flatpak sandbox's view, never a program of the system itself.
        if ((identity.app = flatpakApp(process, program, unitId)))
            return identity;
    } else if (!program.isEmpty() && m_files.isSystemProgram(program, runningFile, replaced)) {
        // Launchers are turned away before the entries are searched, so one with an entry of its
        // own is still no app. Desktop components are turned away after the search: one with an
        // entry is returned as an app that is not regular.
        if (KnownPrograms::isLauncher(process.executable))
            return std::nullopt;
        if ((identity.app = systemApp(process, program, unitId)))
            return identity;
        if (KnownPrograms::isDesktopComponent(process.executable))
            return std::nullopt;
    }
    identity.claims = claims(process, program, unitId);
    identity.unknown = true;
    return identity;
}

// The system's entries for the program; the one its unit, slice or launcher
// names when there are several.
std::optional<ProcessIdentity::App> AppIdentifier::systemApp(const ProcessRecord &process, const QString &program,
                                                             const std::optional<QString> &unitId) const
{
    if (const QList<DesktopApp> entries = m_entries.systemEntriesRunning(program); !entries.isEmpty()) {
        const auto sliceId = DesktopEntries::desktopIdOfUnit(sliceOf(process.cgroup));
        for (const DesktopApp &entry : entries) {
            // An empty optional equals no desktop id, so a process without these ids falls through
            // to the launcher's choice and then to the first entry.
            if (entry.desktopId == unitId || entry.desktopId == sliceId)
                return appOf(entry, process.executable, true);
        }
        for (const DesktopApp &entry : entries) {
            if (entry.desktopId == process.launchedDesktopId)
                return appOf(entry, process.executable, false);
        }
        return appOf(entries.first(), process.executable, false);
    }
    if (const auto limited = KnownPrograms::limitedAppOf(program))
        return ProcessIdentity::App{*limited, *limited, std::nullopt, true, false};
    return std::nullopt;
}

// A Flatpak app's program runs from its installation, which the sandbox shows
// as /app: the system's installation of the app its unit names.
std::optional<ProcessIdentity::App> AppIdentifier::flatpakApp(const ProcessRecord &process, const QString &program,
                                                              const std::optional<QString> &unitId) const
{
    if (!unitId)
        return std::nullopt;
    // mid(4) drops "/app" and keeps the slash: for org.example.App, /app/bin/foo becomes
    // /var/lib/flatpak/app/org.example.App/current/active/files/bin/foo.
    const QString installed = QStringLiteral("/var/lib/flatpak/app/%1/current/active/files").arg(*unitId)
        + program.mid(4);
    const QString runningFile = m_procRoot + QStringLiteral("/%1/exe").arg(process.pid);
    if (!m_files.isSystemProgram(m_files.canonical(installed), runningFile))
        return std::nullopt;
    const auto entry = m_entries.systemEntry(*unitId);
    // The installed file is enough to name the app, but without an entry it does not count as
    // regular.
    if (!entry)
        return ProcessIdentity::App{*unitId, KnownPrograms::identifierFor(*unitId), std::nullopt, false, true};
    return appOf(*entry, process.executable, true);
}

QList<ProcessIdentity::App> AppIdentifier::claims(const ProcessRecord &process, const QString &program,
                                                  const std::optional<QString> &unitId) const
{
    QList<ProcessIdentity::App> claims;
    // Adds an app unless its identifier is already listed. The first source wins, so the order
    // below matters: unit, launcher, system entries, user entries, limited app.
    const auto claim = [&](const QString &desktopId, std::optional<DesktopApp> entry) {
        const QString identifier = KnownPrograms::identifierFor(desktopId);
        for (const ProcessIdentity::App &known : std::as_const(claims)) {
            if (known.identifier == identifier)
                return;
        }
        claims.append({desktopId, identifier, std::move(entry), false, false});
    };
    for (const auto &desktopId : {unitId, process.launchedDesktopId}) {
        if (desktopId)
            claim(*desktopId, m_entries.systemEntry(*desktopId));
    }
    if (!program.isEmpty()) {
        for (const DesktopApp &entry : m_entries.systemEntriesRunning(program) + m_entries.userEntriesRunning(program))
            claim(entry.desktopId, entry);
        if (const auto limited = KnownPrograms::limitedAppOf(program))
            claim(*limited, std::nullopt);
    }
    return claims;
}

} // namespace Platform
