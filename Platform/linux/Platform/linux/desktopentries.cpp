#include "desktopentries.h"

#include "knownprograms.h"
#include "programfiles.h"
#include "xdgpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace Platform {

namespace {

// An Exec line: its program word and the words after it.
struct ExecLine
{
    QString program;
    QStringList arguments;
};

// Splits an Exec line into words at blanks outside double quotes (in which
// a backslash keeps the next character as it is), skipping an
// "env VAR=value" prefix.
ExecLine execLineOf(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == u'\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    ExecLine line;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &argument = words[i];
        if (QStringView(argument).mid(argument.lastIndexOf(QLatin1Char('/')) + 1) == QLatin1String("env")
            || argument.contains(QLatin1Char('=')))
            continue;
        line.program = words[i];
        line.arguments = words.mid(i + 1);
        break;
    }
    return line;
}

// The path of the program an Exec or TryExec line runs: a bare name is looked
// up in the system's own search path. Launchers identify nothing.
QString programPath(const ExecLine &line, const ProgramFiles &files)
{
    const QString &program = line.program;
    if (program.isEmpty() || KnownPrograms::isLauncher(QFileInfo(program).fileName()))
        return {};
    const QString path = program.startsWith(QLatin1Char('/')) ? files.canonical(program) : files.inSystemPath(program);
    return KnownPrograms::isLauncher(QFileInfo(path).fileName()) ? QString() : path;
}

// The file an Exec line hands its program (the script an interpreter runs,
// the game a runtime loads): its first argument that is a path, from the
// root or the home folder.
QString scriptOf(const ExecLine &line)
{
    for (const QString &argument : line.arguments) {
        if (argument.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(argument);
        if (argument.startsWith(QLatin1String("~/")))
            return QDir::cleanPath(QDir::homePath() + argument.mid(1));
    }
    return {};
}

// The Name[<locale>] keys that the interface languages' locales can match.
const QStringList &interfaceNameKeys()
{
    static const QStringList keys = [] {
        QStringList all;
        for (const DesktopLang language : DesktopLang::allCases) {
            for (const QString &key : DesktopApp::nameKeysFor(DesktopEntries::localeOf(language))) {
                if (!all.contains(key))
                    all.append(key);
            }
        }
        return all;
    }();
    return keys;
}

bool isTrue(const QString &value)
{
    return value.trimmed() == QLatin1String("true");
}

// The keys of one group of a desktop entry or D-Bus service file; the first
// of a repeated key counts.
// Whether a file name ends in a suffix, in any case, as a name filter
// matches it; a name filter costs a regular expression, compiled anew for
// every folder read.
bool hasSuffix(const QString &file, QLatin1StringView suffix)
{
    return file.endsWith(suffix, Qt::CaseInsensitive);
}

QHash<QString, QString> readGroup(const QString &file, QLatin1String group)
{
    QHash<QString, QString> values;
    QFile input(file);
    // Read whole and unbuffered: reading line by line, or through the
    // device's buffer, takes a buffer of 16 KiB however small the file.
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return values;
    const QByteArray contents = input.readAll();
    bool inGroup = false;
    for (const QByteArray &bytes : contents.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == group;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

std::optional<DesktopApp> readEntry(const QString &file, const QString &desktopId, const ProgramFiles &files)
{
    const QHash<QString, QString> values = readGroup(file, QLatin1String("[Desktop Entry]"));
    if (values.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return std::nullopt;
    DesktopApp app;
    app.desktopId = desktopId;
    app.identifier = KnownPrograms::identifierFor(desktopId);
    app.name = values.value(QStringLiteral("Name"), desktopId);
    // Only the names an interface language can show: a desktop holds
    // hundreds of entries, each named in up to a hundred languages.
    for (const QString &locale : interfaceNameKeys()) {
        const auto found = values.constFind(QStringLiteral("Name[%1]").arg(locale));
        if (found != values.constEnd())
            app.localizedNames.insert(locale, *found);
    }
    const ExecLine exec = execLineOf(values.value(QStringLiteral("Exec")));
    for (const QString &path :
         {programPath(exec, files), programPath(execLineOf(values.value(QStringLiteral("TryExec"))), files)}) {
        if (!path.isEmpty() && !app.programs.contains(path))
            app.programs.append(path);
    }
    app.script = scriptOf(exec);
    app.hidden = isTrue(values.value(QStringLiteral("NoDisplay"))) || isTrue(values.value(QStringLiteral("Hidden")));
    app.terminal = isTrue(values.value(QStringLiteral("Terminal")));
    return app;
}

} // namespace

QString DesktopApp::nameFor(const QString &locale) const
{
    for (const QString &candidate : nameKeysFor(locale)) {
        const auto found = localizedNames.constFind(candidate);
        if (found != localizedNames.constEnd() && !found->isEmpty())
            return *found;
    }
    return name;
}

QStringList DesktopApp::nameKeysFor(const QString &locale)
{
    // lang_COUNTRY.ENCODING@MODIFIER
    QString base = locale;
    QString modifier;
    if (const qsizetype at = base.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = base.mid(at);
        base.truncate(at);
    }
    if (const qsizetype dot = base.indexOf(QLatin1Char('.')); dot >= 0)
        base.truncate(dot);
    const QString lang = base.section(QLatin1Char('_'), 0, 0);
    QStringList candidates;
    if (base != lang && !modifier.isEmpty())
        candidates.append(base + modifier);
    if (base != lang)
        candidates.append(base);
    if (!modifier.isEmpty())
        candidates.append(lang + modifier);
    candidates.append(lang);
    return candidates;
}

DesktopFolders::DesktopFolders(QStringList systemDataDirs, QStringList userDataDirs, QStringList autostartDirs)
    : system(std::move(systemDataDirs))
    , user(std::move(userDataDirs))
    , autostart(std::move(autostartDirs))
{
}

DesktopFolders DesktopFolders::standard(const QString &root)
{
    QStringList system;
    for (const QString &dir : DesktopEntries::standardDataDirs())
        system.append(root + dir);
    const QString home = XdgPaths::dataHome();
    QStringList user{home, home + QStringLiteral("/flatpak/exports/share")};
    for (const QString &dir : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir) && !system.contains(QDir::cleanPath(dir)) && !user.contains(dir))
            user.append(dir);
    }
    return DesktopFolders(system, user, {root + QStringLiteral("/etc/xdg/autostart")});
}

DesktopEntries::DesktopEntries(const DesktopFolders &folders, const ProgramFiles &files)
{
    for (const QString &dataDir : folders.system)
        readEntries(dataDir + QStringLiteral("/applications"), Source::System, files);
    for (const QString &folder : folders.autostart)
        readEntries(folder, Source::Helper, files);
    for (const QString &dataDir : folders.system)
        readServices(dataDir + QStringLiteral("/dbus-1/services"), files);
    for (const QString &dataDir : folders.user)
        readEntries(dataDir + QStringLiteral("/applications"), Source::User, files);
}

void DesktopEntries::readEntries(const QString &folder, Source source, const ProgramFiles &files)
{
    const QDir entries(folder);
    if (!entries.exists()) {
        // Watched so that the first app installed there is noticed.
        const QString dataDir = QFileInfo(folder).path();
        if (source != Source::Helper && QFileInfo(dataDir).isDir())
            m_folders.append(dataDir);
        return;
    }
    m_folders.append(entries.path());
    QDirIterator subfolders(entries.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (subfolders.hasNext())
        m_folders.append(subfolders.next());
    QStringList names;
    QDirIterator found(entries.path(), QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString file = found.next();
        if (hasSuffix(file, QLatin1StringView(".desktop")))
            names.append(entries.relativeFilePath(file));
    }
    names.sort();
    // Helpers share their ids with the apps they belong to.
    QSet<QString> helpers;
    QSet<QString> &seen = source == Source::Helper ? helpers : m_seen;
    for (const QString &name : std::as_const(names)) {
        // The id of applications/kde/foo.desktop is "kde-foo".
        QString desktopId = name.chopped(qsizetype(sizeof(".desktop") - 1));
        desktopId.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (seen.contains(desktopId))
            continue;
        seen.insert(desktopId);
        if (auto app = readEntry(entries.filePath(name), desktopId, files))
            add(std::move(*app), source);
    }
}

void DesktopEntries::readServices(const QString &folder, const ProgramFiles &files)
{
    QDirIterator found(folder, QDir::Files);
    while (found.hasNext()) {
        const QString file = found.next();
        if (!hasSuffix(file, QLatin1StringView(".service")))
            continue;
        const QHash<QString, QString> values = readGroup(file, QLatin1String("[D-BUS Service]"));
        const QString name = values.value(QStringLiteral("Name"));
        const ExecLine exec = execLineOf(values.value(QStringLiteral("Exec")));
        const QString program = programPath(exec, files);
        const QString script = scriptOf(exec);
        if (name.isEmpty() || program.isEmpty())
            continue;
        // The service of an app (its own name) runs the app; an interpreter
        // that runs it is not the app's program.
        if (const qsizetype index = m_systemById.value(name, -1); index >= 0) {
            if (script.isEmpty() && !m_entries[index].programs.contains(program)) {
                m_entries[index].programs.append(program);
                m_systemPrograms[program].append(index);
            }
            continue;
        }
        DesktopApp helper;
        helper.desktopId = name;
        helper.identifier = KnownPrograms::identifierFor(name);
        helper.name = name;
        helper.programs = {program};
        helper.script = script;
        helper.hidden = true;
        add(std::move(helper), Source::Helper);
    }
}

void DesktopEntries::add(DesktopApp app, Source source)
{
    const qsizetype index = m_entries.size();
    if (source == Source::Helper) {
        app.hidden = true;
        app.helper = true;
    }
    if (source == Source::System)
        m_systemById.insert(app.desktopId, index);
    else if (source == Source::User)
        m_userById.insert(app.desktopId, index);
    auto &programs = source == Source::User ? m_userPrograms : m_systemPrograms;
    for (const QString &program : std::as_const(app.programs))
        programs[program].append(index);
    m_entries.append(std::move(app));
    m_sources.append(source);
}

QList<DesktopApp> DesktopEntries::apps() const
{
    QList<DesktopApp> apps;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_sources[i] != Source::Helper)
            apps.append(m_entries[i]);
    }
    return apps;
}

QStringList DesktopEntries::standardDataDirs()
{
    return {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share"),
            QStringLiteral("/var/lib/flatpak/exports/share")};
}

QString DesktopEntries::localeOf(DesktopLang language)
{
    return language.locale().name();
}

std::optional<DesktopApp> DesktopEntries::systemEntry(const QString &desktopId) const
{
    const qsizetype index = m_systemById.value(desktopId, -1);
    return index >= 0 ? std::optional(m_entries[index]) : std::nullopt;
}

std::optional<DesktopApp> DesktopEntries::anyEntry(const QString &desktopId) const
{
    if (auto entry = systemEntry(desktopId))
        return entry;
    const qsizetype index = m_userById.value(desktopId, -1);
    return index >= 0 ? std::optional(m_entries[index]) : std::nullopt;
}

QList<DesktopApp> DesktopEntries::entriesRunning(const QHash<QString, QList<qsizetype>> &programs,
                                                 const QString &path) const
{
    QList<DesktopApp> entries;
    for (const qsizetype index : programs.value(path))
        entries.append(m_entries[index]);
    std::stable_sort(entries.begin(), entries.end(), [](const DesktopApp &a, const DesktopApp &b) {
        return std::pair(a.helper, a.hidden) < std::pair(b.helper, b.hidden);
    });
    return entries;
}

QList<DesktopApp> DesktopEntries::systemEntriesRunning(const QString &path) const
{
    return entriesRunning(m_systemPrograms, path);
}

QList<DesktopApp> DesktopEntries::userEntriesRunning(const QString &path) const
{
    return entriesRunning(m_userPrograms, path);
}

QList<DesktopApp> DesktopEntries::entriesNamed(const QString &shortName) const
{
    // The kernel keeps the first 15 bytes of a program's name.
    constexpr qsizetype shortNameBytes = 15;
    const bool cut = shortName.toUtf8().size() >= shortNameBytes;
    QList<DesktopApp> entries;
    for (const auto *programs : {&m_systemPrograms, &m_userPrograms}) {
        for (auto program = programs->cbegin(); program != programs->cend(); ++program) {
            const QString name = program.key().mid(program.key().lastIndexOf(QLatin1Char('/')) + 1);
            if (name != shortName && !(cut && name.startsWith(shortName)))
                continue;
            for (const qsizetype index : *program) {
                if (!entries.contains(m_entries[index]))
                    entries.append(m_entries[index]);
            }
        }
    }
    return entries;
}

std::optional<QString> DesktopEntries::desktopIdOfUnit(const QString &unit)
{
    if (!unit.startsWith(QLatin1String("app-")))
        return std::nullopt;
    QString name = unit.mid(4);
    if (name.endsWith(QLatin1String(".slice"))) {
        // A dash makes a slice below another: the last part names this one.
        name.chop(6);
        name = name.mid(name.lastIndexOf(QLatin1Char('-')) + 1);
        name.replace(QLatin1String("\\x2d"), QLatin1String("-"));
        return name.isEmpty() ? std::nullopt : std::optional(name);
    }
    if (name.endsWith(QLatin1String(".scope"))) {
        name.chop(6);
        // The random part follows the last dash.
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        if (dash <= 0)
            return std::nullopt;
        name.truncate(dash);
    } else if (name.endsWith(QLatin1String(".service"))) {
        name.chop(8);
        const qsizetype at = name.indexOf(QLatin1Char('@'));
        if (at == 0)
            return std::nullopt;
        if (at > 0)
            name.truncate(at);
    } else {
        return std::nullopt;
    }
    // A launcher name ("gnome", "flatpak", "kde") may come first; application
    // ids escape their own dashes, so the first dash ends the launcher.
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash > 0)
        name = name.mid(dash + 1);
    name.replace(QLatin1String("\\x2d"), QLatin1String("-"));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace Platform
