#include "appidentifier.h"

#include "knownprograms.h"
#include "loadedcode.h"
#include "proctable.h"
#include "programfiles.h"

#include "base/diag.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace Platform {

namespace {

const QLatin1String replacedSuffix(" (deleted)");

ProcessIdentity::App appOf(const DesktopApp &entry, const QString &program, bool fromUnit)
{
    const bool regular = !entry.hidden && !entry.terminal && !entry.helper
        && !KnownPrograms::isDesktopComponent(entry.desktopId) && !KnownPrograms::isDesktopComponent(program);
    return {entry.desktopId, entry.identifier, entry, regular, fromUnit};
}

// Adds a claim unless one with its identifier is there already.
void addClaim(QList<ProcessIdentity::App> &claims, const QString &desktopId, std::optional<DesktopApp> entry)
{
    const QString identifier = KnownPrograms::identifierFor(desktopId);
    for (const ProcessIdentity::App &known : std::as_const(claims)) {
        if (known.identifier == identifier)
            return;
    }
    claims.append({desktopId, identifier, std::move(entry), false, false});
}

// The slice a unit runs in: the last but one part of the control group path.
QString sliceOf(const QString &cgroup)
{
    const QStringList parts = cgroup.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[parts.size() - 2] : QString();
}

} // namespace

// A process's command line, read from /proc once it is first asked for. The
// process wrote it itself: it can add apps the process closes with, never
// make the process one.
class AppIdentifier::CommandLine
{
public:
    CommandLine(QString processFolder, const ProgramFiles &files)
        : m_folder(std::move(processFolder))
        , m_files(files)
    {
    }

    // The words it was started with; none when they cannot be read.
    const QStringList &arguments()
    {
        if (!m_arguments) {
            m_arguments.emplace();
            QFile file(m_folder + QStringLiteral("/cmdline"));
            if (file.open(QIODevice::ReadOnly)) {
                QList<QByteArray> words = file.readAll().split('\0');
                if (!words.isEmpty() && words.last().isEmpty())
                    words.removeLast();
                for (const QByteArray &word : std::as_const(words))
                    m_arguments->append(QFile::decodeName(word));
            }
        }
        return *m_arguments;
    }
    // Whether a word after the program names the file at `path`, a relative
    // one from the process's working folder.
    bool names(const QString &path)
    {
        const QStringList &words = arguments();
        return std::any_of(words.cbegin() + std::min<qsizetype>(1, words.size()), words.cend(),
                           [&](const QString &word) { return absolute(word) == path; });
    }

private:
    QString absolute(const QString &word)
    {
        if (word.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(word);
        if (word.isEmpty())
            return {};
        if (!m_folderOfWork)
            m_folderOfWork = m_files.withoutRoot(QFile::symLinkTarget(m_folder + QStringLiteral("/cwd")));
        return m_folderOfWork->isEmpty() ? QString() : QDir::cleanPath(*m_folderOfWork + QLatin1Char('/') + word);
    }

    QString m_folder;
    const ProgramFiles &m_files;
    std::optional<QStringList> m_arguments;
    std::optional<QString> m_folderOfWork;
};

AppIdentifier::AppIdentifier(const DesktopEntries &entries, const ProgramFiles &files, QString procRoot)
    : m_entries(entries)
    , m_files(files)
    , m_procRoot(std::move(procRoot))
{
}

ProcessIdentity AppIdentifier::identify(const ProcessRecord &process) const
{
    QString shown = QFile::decodeName(process.programPath);
    const bool replaced = shown.endsWith(replacedSuffix);
    if (replaced)
        shown.chop(replacedSuffix.size());
    const QString program = m_files.withoutRoot(shown);
    const auto unitId = DesktopEntries::desktopIdOfUnit(process.unit());

    ProcessIdentity identity;
    // A program the kernel does not show is named by its short name.
    identity.program = !program.isEmpty() ? program
        : !shown.isEmpty()                ? shown
                                          : QStringLiteral("[%1]").arg(process.executable);
    if (program.startsWith(QLatin1String("/app/"))) {
        // A Flatpak sandbox's view, never a program of the system itself.
        if ((identity.app = flatpakApp(process, program, unitId)))
            return identity;
    } else if (!program.isEmpty()) {
        // A system program is no app when it is a launcher or a component of
        // the desktop, else the app its entries or its name make it. Its file
        // is looked at only when one of these names it: any other program is
        // unknown, whatever file it runs from, and most new processes run one.
        const bool launcher = KnownPrograms::isLauncher(process.executable);
        auto app = launcher ? std::nullopt : systemApp(process, program, unitId);
        if ((launcher || app || isComponent(process, program))
            && m_files.isSystemProgram(program, runningFile(process), replaced)) {
            // A launcher names no app, but a program can run inside it (a
            // shell's loadable builtin, a preloaded library): it is watched
            // for a window like any unknown program, by what it is.
            if (launcher) {
                identity.unknown = true;
                return identity;
            }
            // Any other is what its program is only while it runs the
            // system's code: a game preloaded into it is a program of the
            // child's, closed as any other.
            if (runsOnlySystemCode(process)) {
                identity.recheckCode = true;
                if (app) {
                    identity.app = std::move(app);
                    identity.claims = namedClaims(process, unitId, identity.app->identifier);
                }
                return identity;
            }
        }
    }
    CommandLine commandLine(process.folder(m_procRoot), m_files);
    identity.claims = claims(process, program, unitId, commandLine);
    identity.unknown = true;
    return identity;
}

QString AppIdentifier::runningFile(const ProcessRecord &process) const
{
    return process.folder(m_procRoot) + QStringLiteral("/exe");
}

bool AppIdentifier::runsOnlySystemCode(const ProcessRecord &process) const
{
    if (process.loaderVariables)
        return false;
    QFile maps(process.folder(m_procRoot) + QStringLiteral("/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QStringList files = LoadedCode::executableFiles(maps.readAll());
    return std::none_of(files.cbegin(), files.cend(),
                        [this](const QString &file) { return m_files.userMayChange(file); });
}

// The system's entries for the program; the one its unit, slice or launcher
// names when there are several.
std::optional<ProcessIdentity::App> AppIdentifier::systemApp(const ProcessRecord &process, const QString &program,
                                                             const std::optional<QString> &unitId) const
{
    const QList<DesktopApp> entries = identifyingEntries(program);
    if (!entries.isEmpty()) {
        const auto sliceId = DesktopEntries::desktopIdOfUnit(sliceOf(process.cgroup));
        for (const DesktopApp &entry : entries) {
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
    const QString installed
        = QStringLiteral("/var/lib/flatpak/app/%1/current/active/files").arg(*unitId) + program.mid(4);
    if (!m_files.isSystemProgram(m_files.canonical(installed), runningFile(process)))
        return std::nullopt;
    const auto entry = m_entries.systemEntry(*unitId);
    if (!entry)
        return ProcessIdentity::App{*unitId, KnownPrograms::identifierFor(*unitId), std::nullopt, false, true};
    return appOf(*entry, process.executable, true);
}

// An entry hidden from the menu or run in a terminal does not make its
// program an app: interpreters and runtimes ship such entries, and every
// program they run would otherwise be that entry. Nor does one that hands its
// program a script: which one a process runs, only the process tells. The
// system's helpers (autostart entries, D-Bus services) are what their program
// is.
QList<DesktopApp> AppIdentifier::identifyingEntries(const QString &program) const
{
    QList<DesktopApp> entries = m_entries.systemEntriesRunning(program);
    entries.removeIf([](const DesktopApp &entry) {
        return !entry.script.isEmpty() || (!entry.helper && (entry.hidden || entry.terminal));
    });
    return entries;
}

bool AppIdentifier::isComponent(const ProcessRecord &process, const QString &program) const
{
    const QList<DesktopApp> entries = m_entries.systemEntriesRunning(program);
    return KnownPrograms::isDesktopComponent(process.executable)
        || std::any_of(entries.cbegin(), entries.cend(),
                       [](const DesktopApp &entry) { return KnownPrograms::isDesktopComponent(entry.desktopId); });
}

// A game that a runtime runs from an entry of its own (a shortcut the user
// or a launcher made) is named by its unit and launcher: those entries, the
// user's included, close it and name it.
QList<ProcessIdentity::App> AppIdentifier::namedClaims(const ProcessRecord &process,
                                                       const std::optional<QString> &unitId,
                                                       const std::optional<QString> &except) const
{
    QList<ProcessIdentity::App> claims;
    for (const auto &desktopId : {unitId, process.launchedDesktopId}) {
        if (desktopId && KnownPrograms::identifierFor(*desktopId) != except)
            addClaim(claims, *desktopId, m_entries.anyEntry(*desktopId));
    }
    return claims;
}

QList<ProcessIdentity::App> AppIdentifier::claims(const ProcessRecord &process, const QString &program,
                                                  const std::optional<QString> &unitId, CommandLine &commandLine) const
{
    QList<ProcessIdentity::App> claims = namedClaims(process, unitId, std::nullopt);
    if (!program.isEmpty()) {
        for (const DesktopApp &entry : m_entries.systemEntriesRunning(program) + m_entries.userEntriesRunning(program))
            addEntryClaim(claims, entry, commandLine);
        if (const auto limited = KnownPrograms::limitedAppOf(program))
            addClaim(claims, *limited, std::nullopt);
    } else if (process.programPath.isEmpty()) {
        addHiddenClaims(process, commandLine, claims);
    }
    return claims;
}

// An entry that hands its program a script claims only the processes that
// run that script.
void AppIdentifier::addEntryClaim(QList<ProcessIdentity::App> &claims, const DesktopApp &entry,
                                  CommandLine &commandLine)
{
    if (entry.script.isEmpty() || commandLine.names(entry.script))
        addClaim(claims, entry.desktopId, entry);
}

// The kernel hides the program of a process it may not be looked into (one
// started from a file its user may not read, such as an execute-only copy),
// its open files and its environment, but still shows its short name, its
// control group and its command line: these name the limited programs and
// the entries it is matched with.
void AppIdentifier::addHiddenClaims(const ProcessRecord &process, CommandLine &commandLine,
                                    QList<ProcessIdentity::App> &claims) const
{
    QStringList shown{process.executable};
    if (const QString started = commandLine.arguments().value(0); !started.isEmpty())
        shown.append(started);
    for (const QString &program : std::as_const(shown)) {
        if (const auto limited = KnownPrograms::limitedAppOf(program))
            addClaim(claims, *limited, std::nullopt);
        for (const DesktopApp &entry : m_entries.entriesNamed(program.mid(program.lastIndexOf(QLatin1Char('/')) + 1)))
            addEntryClaim(claims, entry, commandLine);
    }
    // Said once the whole record is read.
    if (!process.complete)
        return;
    QStringList matched;
    for (const ProcessIdentity::App &claim : std::as_const(claims))
        matched.append(claim.identifier);
    Diag::log(
        QStringLiteral("HIDDEN_PROGRAM"),
        QStringLiteral("tiến trình %1 (%2) giấu chương trình của nó; xét theo tên ngắn, nhóm và dòng lệnh: %3")
            .arg(QString::number(process.pid), process.executable,
                 matched.isEmpty() ? QStringLiteral("không khớp ứng dụng nào") : matched.join(QStringLiteral(", "))));
}

} // namespace Platform
