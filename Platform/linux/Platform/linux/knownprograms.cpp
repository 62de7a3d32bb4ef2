/*
 * Answers questions about programs and desktop ids from fixed tables: which identifier an id goes
 * by, which limited app a program's path belongs to, whether a name is part of the desktop, and
 * whether a program is a shell or another launcher. The tables are const statics built on first
 * use, so the functions share no changing state and can be called in any order. The table of ids
 * and the table of programs spell an app's identifier alike, so an app gets the same one whether
 * it is found by id or by path.
 */
#include "knownprograms.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace Platform::KnownPrograms {

namespace {

// Linux ids of well-known apps (desktop-file and Flatpak ids, compared in
// lower case) and the identifiers the family's lists know them by.
const QHash<QString, QString> &wellKnownIdentifiers()
{
    // Keys must be in lower case, because identifierFor lowers the id before the lookup and a key
    // with a capital would never be found. Rows whose key equals their value still matter:
    // org.videolan.VLC is lowered, found and given back as org.videolan.vlc, while without the row
    // it would come back with its capitals.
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

// The limited apps' programs by file name, and the folders their packages
// (and their download archives) install them in, matched at the end of the
// program's folder.
struct LimitedProgram
{
    // Compared with the whole file name, case included, which is why Discord stands in two
    // spellings.
    QStringList names;
    // Each begins with a slash, so that a match starts at a whole path component: /usr/lib/firefox
    // ends with /firefox, but /opt/myfirefox does not. The list may be empty, and then the names
    // alone decide.
    QStringList folders;
    // limitedAppOf returns this as it stands, without going through identifierFor, so a change of
    // spelling has to be made in both tables.
    QString identifier;
};

// Searched from the top, and the first entry that fits wins: a name or folder put in two entries
// would count for the earlier one.
const QList<LimitedProgram> &limitedPrograms()
{
    static const QList<LimitedProgram> programs{
        {{QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")},
         {QStringLiteral("/firefox"), QStringLiteral("/firefox-esr")},
         QStringLiteral("org.mozilla.firefox")},
        {{QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")},
         {QStringLiteral("/google/chrome")},
         QStringLiteral("com.google.Chrome")},
        {{QStringLiteral("msedge"), QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable")},
         {QStringLiteral("/microsoft/msedge")},
         QStringLiteral("com.microsoft.edgemac")},
        {{QStringLiteral("brave"), QStringLiteral("brave-browser")},
         {QStringLiteral("/brave.com/brave")},
         QStringLiteral("com.brave.browser")},
        {{QStringLiteral("vivaldi"), QStringLiteral("vivaldi-bin"), QStringLiteral("vivaldi-stable")},
         {QStringLiteral("/opt/vivaldi")},
         QStringLiteral("com.vivaldi.vivaldi")},
        {{QStringLiteral("opera")},
         {QStringLiteral("/x86_64-linux-gnu/opera")},
         QStringLiteral("com.operasoftware.opera")},
        {{QStringLiteral("steam")}, {QStringLiteral("/Steam/ubuntu12_32")}, QStringLiteral("com.valvesoftware.steam")},
        {{QStringLiteral("Discord"), QStringLiteral("discord")},
         {QStringLiteral("/Discord"), QStringLiteral("/discord")},
         QStringLiteral("com.hnc.Discord")},
        {{QStringLiteral("vlc")}, {}, QStringLiteral("org.videolan.vlc")},
        {{QStringLiteral("minecraft-launcher")},
         {QStringLiteral("/minecraft-launcher")},
         QStringLiteral("com.mojang.minecraftlauncher")},
        {{QStringLiteral("spotify")}, {QStringLiteral("/spotify-client")}, QStringLiteral("com.spotify.client")},
    };
    return programs;
}

// Whole names, compared after isDesktopComponent has lowered its argument, so entries must be in
// lower case. Desktop ids and program names stand side by side, as plasmashell and
// org.kde.plasmashell do, since the caller may ask with either.
const QSet<QString> &desktopComponents()
{
    static const QSet<QString> names{
        // shells, panels, window managers and display servers
        QStringLiteral("org.gnome.shell"),
        QStringLiteral("plasmashell"),
        QStringLiteral("ksplashqml"),
        QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("xfce4-panel"),
        QStringLiteral("xfdesktop"),
        QStringLiteral("mate-panel"),
        QStringLiteral("budgie-panel"),
        QStringLiteral("cinnamon"),
        QStringLiteral("lxqt-panel"),
        QStringLiteral("waybar"),
        QStringLiteral("kwin_wayland"),
        QStringLiteral("kwin_x11"),
        QStringLiteral("xfwm4"),
        QStringLiteral("gnome-session-binary"),
        QStringLiteral("xwayland"),
        QStringLiteral("xorg"),
        QStringLiteral("ksmserver"),
        QStringLiteral("xembedsniproxy"),
        QStringLiteral("gmenudbusmenuproxy"),
        QStringLiteral("krunner"),
        // settings
        QStringLiteral("gnome-control-center"),
        QStringLiteral("org.gnome.settings"),
        QStringLiteral("systemsettings"),
        QStringLiteral("org.kde.systemsettings"),
        QStringLiteral("kcmshell5"),
        QStringLiteral("kcmshell6"),
        QStringLiteral("xfce4-settings-manager"),
        QStringLiteral("mate-control-center"),
        QStringLiteral("cinnamon-settings"),
        // screen lockers
        QStringLiteral("gnome-screensaver"),
        QStringLiteral("org.gnome.screensaver"),
        QStringLiteral("xscreensaver"),
        QStringLiteral("light-locker"),
        QStringLiteral("kscreenlocker_greet"),
        QStringLiteral("swaylock"),
        QStringLiteral("i3lock"),
        QStringLiteral("xfce4-screensaver"),
        // notification and polkit agents
        QStringLiteral("notification-daemon"),
        QStringLiteral("xfce4-notifyd"),
        QStringLiteral("dunst"),
        QStringLiteral("mako"),
        QStringLiteral("swaync"),
        QStringLiteral("polkit-gnome-authentication-agent-1"),
        QStringLiteral("polkit-kde-authentication-agent-1"),
        QStringLiteral("org.kde.polkit-kde-authentication-agent-1"),
        QStringLiteral("lxpolkit"),
        QStringLiteral("polkit-mate-authentication-agent-1"),
        // accessibility, keyring and wallet, portals
        QStringLiteral("kaccess"),
        QStringLiteral("org.kde.kaccess"),
        QStringLiteral("orca"),
        QStringLiteral("gnome-keyring-daemon"),
        QStringLiteral("gnome-keyring-pkcs11"),
        QStringLiteral("gnome-keyring-secrets"),
        QStringLiteral("gnome-keyring-ssh"),
        QStringLiteral("ksecretd"),
        QStringLiteral("xdg-document-portal"),
        QStringLiteral("xdg-permission-store"),
    };
    return names;
}

// Prefixes of desktop components that come in families.
const QStringList &desktopComponentPrefixes()
{
    // In lower case too. The ending of an entry sets how much it takes: gsd- takes only names that
    // go on after the hyphen, while kded takes kded itself as well as kded5 and kded6.
    // org.gnome.shell. with its dot does not take org.gnome.shell, which is why that name is in
    // desktopComponents. A short prefix without a separator would also take unrelated programs
    // that begin alike.
    static const QStringList prefixes{
        QStringLiteral("xdg-desktop-portal"),
        QStringLiteral("org.freedesktop.impl.portal."),
        // the shell's own helpers (calendar server, captive portal login)
        QStringLiteral("gnome-shell"),
        QStringLiteral("org.gnome.shell."),
        QStringLiteral("org.gnome.settingsdaemon."),
        QStringLiteral("gsd-"),
        QStringLiteral("org.kde.kded"),
        QStringLiteral("kded"),
        QStringLiteral("kglobalaccel"),
        // input methods
        QStringLiteral("ibus"),
        QStringLiteral("org.freedesktop.ibus"),
        QStringLiteral("fcitx"),
        QStringLiteral("org.fcitx."),
        // accessibility bus and registry
        QStringLiteral("at-spi"),
        QStringLiteral("org.a11y."),
        // wallets
        QStringLiteral("kwalletd"),
        QStringLiteral("org.kde.kwalletd"),
    };
    return prefixes;
}

} // namespace

QString identifierFor(const QString &desktopId)
{
    // Only the lookup key is lowered. An id that is not in the table comes back exactly as given,
    // with its own case.
    return wellKnownIdentifiers().value(desktopId.toLower(), desktopId);
}

// The folder or the file name is enough by itself. For /opt/google/chrome/chrome the name is not
// listed, but the folder /opt/google/chrome ends with /google/chrome, so the answer is
// com.google.Chrome. In the same way, any other program directly in that folder counts as the app,
// and a listed name counts in whatever folder it is.
std::optional<QString> limitedAppOf(const QString &path)
{
    // Without a slash this is -1, and both left(-1) and mid(0) give the whole string. A bare vlc
    // is therefore still found by its name, and it cannot match a folder, as those entries contain
    // a slash.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    for (const LimitedProgram &program : limitedPrograms()) {
        // False for an empty folder list, as VLC has. Only the folder that holds the program is
        // compared: a program in a subfolder of /usr/lib/firefox does not match by that folder.
        const bool inFolder = std::any_of(program.folders.cbegin(), program.folders.cend(),
                                          [&](const QString &known) { return folder.endsWith(known); });
        if (inFolder || program.names.contains(name))
            return program.identifier;
    }
    // A program that is not listed gives nothing, unlike identifierFor, which falls back to its
    // input.
    return std::nullopt;
}

// Takes a desktop id or a bare file name; a full path matches nothing, because no entry begins
// with a slash. For example, org.gnome.SettingsDaemon.Power is lowered, is not among the whole
// names, and is then found by the prefix org.gnome.settingsdaemon.
bool isDesktopComponent(const QString &desktopIdOrProgram)
{
    const QString name = desktopIdOrProgram.toLower();
    if (desktopComponents().contains(name))
        return true;
    // The two iterators come from separate calls and belong together only because the function
    // returns a reference to one static list; returned by value, they would point into different
    // temporaries.
    return std::any_of(desktopComponentPrefixes().cbegin(), desktopComponentPrefixes().cend(),
                       [&](const QString &prefix) { return name.startsWith(prefix); });
}

// Expects a bare file name and compares it whole and with its case: bash is a launcher here,
// /bin/bash and Bash are not. Unlike isDesktopComponent, it does not lower its argument.
bool isLauncher(const QString &program)
{
    static const QSet<QString> launchers{
        QStringLiteral("sh"),      QStringLiteral("bash"),       QStringLiteral("dash"),
        QStringLiteral("zsh"),     QStringLiteral("fish"),       QStringLiteral("env"),
        QStringLiteral("flatpak"), QStringLiteral("gtk-launch"), QStringLiteral("gio"),
    };
    return launchers.contains(program);
}

} // namespace Platform::KnownPrograms
