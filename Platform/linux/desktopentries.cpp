/*
 * Reads the .desktop files below the given data folders once, in the constructor, and answers
 * lookups from memory afterwards. readEntry() parses a file into a DesktopApp, which goes into
 * m_apps; the maps by desktop id, program name and window class hold positions in that list, so
 * its order must not change once they are filled. The order of the folders decides which entry
 * wins an id. The static functions need no entries; among them are those that turn unit names into
 * desktop ids and desktop ids into the lists' identifiers.
 */
#include "desktopentries.h"

#include "xdgpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace Platform {

namespace {

// Linux ids of well-known apps (desktop-file and Flatpak ids, compared in
// lower case) and the identifiers the family's lists know them by.
const QHash<QString, QString> &wellKnownIdentifiers()
{
    // Keys must be lower case, because identifierFor() lowers the id before looking it up; the
    // values keep their own case. Several keys may lead to one value, which is how differently
    // packaged ids become one app.
    static const QHash<QString, QString> table{
        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome-stable"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("com.google.chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("microsoft-edge-stable"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("com.microsoft.edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("steam"), QStringLiteral("com.valvesoftware.steam")},
        {QStringLiteral("com.valvesoftware.steam"), QStringLiteral("com.valvesoftware.steam")},
        {QStringLiteral("discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("com.discordapp.discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("vlc"), QStringLiteral("org.videolan.vlc")},
        {QStringLiteral("org.videolan.vlc"), QStringLiteral("org.videolan.vlc")},
        {QStringLiteral("minecraft-launcher"), QStringLiteral("com.mojang.minecraftlauncher")},
        {QStringLiteral("com.mojang.minecraft"), QStringLiteral("com.mojang.minecraftlauncher")},
        {QStringLiteral("brave-browser"), QStringLiteral("com.brave.browser")},
        {QStringLiteral("com.brave.browser"), QStringLiteral("com.brave.browser")},
        {QStringLiteral("opera"), QStringLiteral("com.operasoftware.opera")},
        {QStringLiteral("com.opera.opera"), QStringLiteral("com.operasoftware.opera")},
        {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.vivaldi")},
        {QStringLiteral("com.vivaldi.vivaldi"), QStringLiteral("com.vivaldi.vivaldi")},
        {QStringLiteral("spotify"), QStringLiteral("com.spotify.client")},
        {QStringLiteral("com.spotify.client"), QStringLiteral("com.spotify.client")},
    };
    return table;
}

const QSet<QString> &desktopComponents()
{
    // Names here must be in lower case and match whole, as isDesktopComponent() looks up a lowered
    // name. A name in this set does not cover longer ones that begin with it; those need a prefix
    // below.
    static const QSet<QString> names{
        // shells and panels
        QStringLiteral("gnome-shell"), QStringLiteral("org.gnome.shell"), QStringLiteral("plasmashell"),
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("xfce4-panel"), QStringLiteral("xfdesktop"),
        QStringLiteral("mate-panel"), QStringLiteral("budgie-panel"), QStringLiteral("cinnamon"),
        QStringLiteral("lxqt-panel"), QStringLiteral("waybar"), QStringLiteral("kwin_wayland"),
        QStringLiteral("kwin_x11"), QStringLiteral("xfwm4"), QStringLiteral("gnome-session-binary"),
        // settings
        QStringLiteral("gnome-control-center"), QStringLiteral("org.gnome.settings"),
        QStringLiteral("systemsettings"), QStringLiteral("org.kde.systemsettings"),
        QStringLiteral("xfce4-settings-manager"), QStringLiteral("mate-control-center"),
        QStringLiteral("cinnamon-settings"),
        // screen lockers
        QStringLiteral("gnome-screensaver"), QStringLiteral("org.gnome.screensaver"),
        QStringLiteral("xscreensaver"), QStringLiteral("light-locker"), QStringLiteral("kscreenlocker_greet"),
        QStringLiteral("swaylock"), QStringLiteral("i3lock"), QStringLiteral("xfce4-screensaver"),
        // notification and polkit agents
        QStringLiteral("notification-daemon"), QStringLiteral("xfce4-notifyd"), QStringLiteral("dunst"),
        QStringLiteral("mako"), QStringLiteral("swaync"), QStringLiteral("polkit-gnome-authentication-agent-1"),
        QStringLiteral("polkit-kde-authentication-agent-1"), QStringLiteral("org.kde.polkit-kde-authentication-agent-1"),
        QStringLiteral("lxpolkit"), QStringLiteral("polkit-mate-authentication-agent-1"),
        // accessibility, keyring and wallet, portals
        QStringLiteral("kaccess"), QStringLiteral("org.kde.kaccess"), QStringLiteral("orca"),
        QStringLiteral("gnome-keyring-daemon"), QStringLiteral("gnome-keyring-pkcs11"),
        QStringLiteral("gnome-keyring-secrets"), QStringLiteral("gnome-keyring-ssh"), QStringLiteral("ksecretd"),
        QStringLiteral("xdg-document-portal"), QStringLiteral("xdg-permission-store"),
    };
    return names;
}

// Prefixes of desktop components that come in families.
const QStringList &desktopComponentPrefixes()
{
    // Each is matched against the start of a lowered name, so "gsd-" covers gsd-power and "ibus"
    // covers ibus-daemon, but also whatever else begins that way. Keep them in lower case and long
    // enough to spare ordinary apps.
    static const QStringList prefixes{
        QStringLiteral("xdg-desktop-portal"), QStringLiteral("org.freedesktop.impl.portal."),
        QStringLiteral("org.gnome.settingsdaemon."), QStringLiteral("gsd-"), QStringLiteral("org.kde.kded"),
        // input methods
        QStringLiteral("ibus"), QStringLiteral("org.freedesktop.ibus"), QStringLiteral("fcitx"),
        QStringLiteral("org.fcitx."),
        // accessibility bus and registry
        QStringLiteral("at-spi"), QStringLiteral("org.a11y."),
        // wallets
        QStringLiteral("kwalletd"), QStringLiteral("org.kde.kwalletd"),
    };
    return prefixes;
}

// Shells run the scripts of many entries: their program names identify none.
bool isShell(const QString &program)
{
    // The constructor leaves these out of the map by program name; otherwise the first entry
    // started through sh would answer every lookup of sh.
    static const QSet<QString> shells{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
                                      QStringLiteral("zsh"), QStringLiteral("fish"), QStringLiteral("env")};
    return shells.contains(program);
}

// The program of an Exec line, skipping an "env VAR=value" prefix.
QString executableOf(const QString &exec)
{
    const QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Takes the first word that is neither env nor an assignment and strips its folder: "env
    // LANG=C /usr/bin/foo %U" gives foo. An empty value, or one with nothing but such words, gives
    // an empty name.
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString word = words[i];
        if (word.startsWith(QLatin1Char('"')))
            word = word.mid(1).chopped(word.endsWith(QLatin1Char('"')) ? 1 : 0);
        const QString name = QFileInfo(word).fileName();
        if (name == QLatin1String("env") || word.contains(QLatin1Char('=')))
            continue;
        return name;
    }
    return {};
}

bool isTrue(const QString &value)
{
    // Only the exact lower-case word counts, so "True" and "1" read as false.
    return value.trimmed() == QLatin1String("true");
}

// Gives nothing both for a file that cannot be opened and for an entry whose Type is not
// Application; the constructor treats the two alike.
std::optional<DesktopApp> readEntry(const QString &file, const QString &desktopId)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QHash<QString, QString> values;
    bool inMainGroup = false;
    while (!input.atEnd()) {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those for actions, have Name and Exec keys of their own that
            // must not mix with the main ones.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // A line without "=" gives -1 and one that starts with it gives 0; neither has a key, so
        // both are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first value of a repeated key stays.
        if (!values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    if (values.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return std::nullopt;
    DesktopApp app;
    app.desktopId = desktopId;
    app.identifier = DesktopEntries::identifierFor(desktopId);
    app.name = values.value(QStringLiteral("Name"), desktopId);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString &key = it.key();
        // "Name[de]" has 8 characters, 5 before the language and 1 after it, so mid(5, 2) gives
        // de. The size test drops "Name[]", which names no language.
        if (key.startsWith(QLatin1String("Name[")) && key.endsWith(QLatin1Char(']')) && key.size() > 6)
            app.localizedNames.insert(key.mid(5, key.size() - 6), it.value());
    }
    app.executable = executableOf(values.value(QStringLiteral("Exec")));
    app.tryExecutable = executableOf(values.value(QStringLiteral("TryExec")));
    app.windowClass = values.value(QStringLiteral("StartupWMClass"));
    // The file format tells an entry kept out of menus from one that counts as deleted. Here both
    // merely become hidden, and the entry can still be looked up.
    app.hidden = isTrue(values.value(QStringLiteral("NoDisplay"))) || isTrue(values.value(QStringLiteral("Hidden")));
    return app;
}

} // namespace

QString DesktopApp::nameFor(const QString &locale) const
{
    // lang_COUNTRY.ENCODING@MODIFIER
    QString base = locale;
    QString modifier;
    // The modifier is cut first because it comes last; the encoding is then dropped, as it plays
    // no part in the match. sr_RS.UTF-8@latin leaves sr_RS and @latin.
    if (const qsizetype at = base.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = base.mid(at);
        base.truncate(at);
    }
    if (const qsizetype dot = base.indexOf(QLatin1Char('.')); dot >= 0)
        base.truncate(dot);
    const QString lang = base.section(QLatin1Char('_'), 0, 0);
    // Goes from the most to the least exact: that locale tries sr_RS@latin, sr_RS, sr@latin and
    // sr, while a plain "de" tries just de. An empty translation is passed over, and the
    // untranslated name is the last resort.
    QStringList candidates;
    if (base != lang && !modifier.isEmpty())
        candidates.append(base + modifier);
    if (base != lang)
        candidates.append(base);
    if (!modifier.isEmpty())
        candidates.append(lang + modifier);
    candidates.append(lang);
    for (const QString &candidate : std::as_const(candidates)) {
        const auto found = localizedNames.constFind(candidate);
        if (found != localizedNames.constEnd() && !found->isEmpty())
            return *found;
    }
    return name;
}

DesktopEntries::DesktopEntries(const QStringList &dataDirs)
{
    for (const QString &dataDir : dataDirs) {
        const QDir applications(dataDir + QStringLiteral("/applications"));
        if (!applications.exists()) {
            // While a data folder has no applications folder, it is listed itself; one that does
            // not exist either is left out.
            if (QFileInfo(dataDir).isDir())
                m_folders.append(dataDir);
            continue;
        }
        m_folders.append(applications.path());
        QDirIterator folders(applications.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (folders.hasNext())
            m_folders.append(folders.next());
        QDirIterator files(applications.path(), {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // The id of applications/kde/foo.desktop is "kde-foo".
            QString desktopId = applications.relativeFilePath(file);
            // sizeof counts the closing zero of the literal, hence the minus one: 8 characters go.
            desktopId.chop(int(sizeof(".desktop") - 1));
            desktopId.replace(QLatin1Char('/'), QLatin1Char('-'));
            // The first file with an id wins, within a folder and across folders, so a user's
            // entry replaces the system's when the user's folder comes first.
            if (m_byDesktopId.contains(desktopId))
                continue;
            const auto app = readEntry(file, desktopId);
            if (!app) {
                // An earlier folder's entry that is not an application still
                // hides the same id in later folders.
                m_byDesktopId.insert(desktopId, -1);
                continue;
            }
            m_byDesktopId.insert(desktopId, m_apps.size());
            m_apps.append(*app);
        }
    }
    // Visible entries first, so that a hidden helper entry running the same
    // program does not hide the app.
    for (const bool hidden : {false, true}) {
        // Each pass walks the list in the order it was read and never overwrites a taken key, so
        // among entries of equal visibility the earlier folder wins.
        for (qsizetype i = 0; i < m_apps.size(); ++i) {
            const DesktopApp &app = m_apps[i];
            if (app.hidden != hidden)
                continue;
            for (const QString &program : {app.executable, app.tryExecutable}) {
                if (!program.isEmpty() && !isShell(program) && !m_byExecutable.contains(program))
                    m_byExecutable.insert(program, i);
            }
            // Stored in lower case to match the fallback lookup in byExecutable().
            if (!app.windowClass.isEmpty() && !m_byWindowClass.contains(app.windowClass.toLower()))
                m_byWindowClass.insert(app.windowClass.toLower(), i);
        }
    }
}

QStringList DesktopEntries::standardDataDirs()
{
    // The user's folder leads, since the constructor lets the first entry with an id win.
    QStringList dirs{XdgPaths::dataHome()};
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    // Relative folders are dropped. If the variable holds nothing else, the defaults do not come
    // back and only the user's folder remains.
    for (const QString &dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs.append(dir);
    }
    return dirs;
}

QString DesktopEntries::localeOf(DesktopLang language)
{
    return language.locale().name();
}

std::optional<DesktopApp> DesktopEntries::byDesktopId(const QString &desktopId) const
{
    // -1 stands both for an unknown id and for one taken by an entry that is no application.
    const qsizetype index = m_byDesktopId.value(desktopId, -1);
    return index >= 0 ? std::optional(m_apps[index]) : std::nullopt;
}

std::optional<DesktopApp> DesktopEntries::byExecutable(const QString &executable) const
{
    // Program names are compared as written. The window class helps only when no program matches,
    // and there case is ignored.
    qsizetype index = m_byExecutable.value(executable, -1);
    if (index < 0)
        index = m_byWindowClass.value(executable.toLower(), -1);
    return index >= 0 ? std::optional(m_apps[index]) : std::nullopt;
}

QString DesktopEntries::identifierFor(const QString &desktopId)
{
    // An id the table does not know is returned unchanged, in its own case.
    return wellKnownIdentifiers().value(desktopId.toLower(), desktopId);
}

std::optional<QString> DesktopEntries::desktopIdOfUnit(const QString &unit)
{
    if (!unit.startsWith(QLatin1String("app-")))
        return std::nullopt;
    // For example, app-gnome-org.example.My\x2dApp-1234.scope loses "app-", ".scope" and "-1234",
    // then "gnome-", and the escaped dash is restored: org.example.My-App.
    QString name = unit.mid(4);
    if (name.endsWith(QLatin1String(".scope"))) {
        name.chop(6);
        // The random part follows the last dash.
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        // Without a dash there is no random part to remove, so app-foo.scope names no app.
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
    // The dashes are restored only after the splitting; any earlier, an escaped one would be taken
    // for the end of the launcher name.
    name.replace(QLatin1String("\\x2d"), QLatin1String("-"));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool DesktopEntries::isAutostartUnit(const QString &unit)
{
    return unit.startsWith(QLatin1String("app-")) && unit.endsWith(QLatin1String("@autostart.service"));
}

bool DesktopEntries::isDesktopComponent(const QString &desktopIdOrExecutable)
{
    const QString name = desktopIdOrExecutable.toLower();
    if (desktopComponents().contains(name))
        return true;
    for (const QString &prefix : desktopComponentPrefixes()) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace Platform
