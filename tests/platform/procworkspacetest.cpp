#include "Platform/linux/procworkspace.h"
#include "Platform/linux/desktopentries.h"
#include "Platform/linux/displayclients.h"
#include "Platform/linux/knownprograms.h"
#include "Platform/linux/pidfdgroup.h"
#include "Platform/linux/proctable.h"
#include "rules/apprestrictionpolicy.h"
#include "rules/childstate.h"
#include "support/scopedguards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Platform::DesktopEntries;
using Platform::DesktopFolders;
using Platform::ProcHost;
using Platform::ProcTable;
using Platform::ProcWorkspace;
using Platform::RunningApp;

// Pins how the application id is cut out of a unit name: after "app-" an optional launcher word
// goes, and so does a trailing "-number" or "@instance" before the unit type. In
// "app-gnome-org.gnome.Calculator-4821.scope" that leaves "org.gnome.Calculator".
TEST(DesktopEntries, ApplicationIdOfSystemdUnits)
{
    struct Case
    {
        const char *unit;
        // An empty optional means that the unit belongs to no app, which differs from an app with
        // an empty id: "app--1.scope" has nothing between its hyphens and must give nullopt, not
        // "".
        std::optional<QString> id;
    };
    // The doubled backslash is C++ escaping for a single one. systemd writes a hyphen inside a
    // name as \x2d, so "google\x2dchrome" has to be split at the plain hyphens first and unescaped
    // afterwards; the other order would take "google" for a launcher word.
    const Case cases[] = {
        {"app-gnome-org.gnome.Calculator-4821.scope", QStringLiteral("org.gnome.Calculator")},
        {"app-flatpak-com.valvesoftware.Steam-12345.scope", QStringLiteral("com.valvesoftware.Steam")},
        {"app-org.kde.dolphin@a1b2c3.service", QStringLiteral("org.kde.dolphin")},
        {"app-gnome-google\\x2dchrome-99.scope", QStringLiteral("google-chrome")},
        {"app-firefox.service", QStringLiteral("firefox")},
        {"app-gnome-org.example.Tray@autostart.service", QStringLiteral("org.example.Tray")},
        {"app-org.gnome.Terminal.slice", QStringLiteral("org.gnome.Terminal")},
        {"app-gnome\\x2dterminal.slice", QStringLiteral("gnome-terminal")},
        {"vte-spawn-0f3c6b1e-a4d2-4d6b-9f2e-1c0b5d7e8a90.scope", std::nullopt},
        {"session-2.scope", std::nullopt},
        {"app.slice", std::nullopt},
        {"app--1.scope", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopEntries::desktopIdOfUnit(QString::fromLatin1(c.unit)), c.id) << c.unit;
}

// Checks the four lookups that need no running process: the identifier shared with other
// platforms, the limited app a program path belongs to, desktop components, and launchers.
TEST(KnownPrograms, WellKnownAppsLimitedProgramsAndDesktopComponents)
{
    using namespace Platform::KnownPrograms;
    struct Case
    {
        const char *linuxId;
        const char *identifier;
    };
    // Several Linux ids may lead to one identifier, as both the package's "google-chrome" and
    // "com.google.Chrome" do. The last row shows the fallback: an id without a mapping comes back
    // unchanged, so a caller can use the result without checking for a miss.
    const Case cases[] = {
        {"google-chrome", "com.google.Chrome"},
        {"com.google.Chrome", "com.google.Chrome"},
        {"firefox", "org.mozilla.firefox"},
        {"microsoft-edge", "com.microsoft.edgemac"},
        {"com.valvesoftware.Steam", "com.valvesoftware.steam"},
        {"com.discordapp.Discord", "com.hnc.Discord"},
        {"org.videolan.VLC", "org.videolan.vlc"},
        {"com.mojang.Minecraft", "com.mojang.minecraftlauncher"},
        {"org.gnome.Calculator", "org.gnome.Calculator"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(identifierFor(QString::fromLatin1(c.linuxId)), QString::fromLatin1(c.identifier));
    struct Program
    {
        const char *path;
        std::optional<QString> app;
    };
    // The path decides here, not the file name alone. A program called "homework" inside a
    // "firefox" folder still counts as Firefox, so renaming the binary changes nothing, while a
    // lone "/home/kid/chrome" has no folder that ties it to the browser and gives nullopt.
    const Program programs[] = {
        {"/opt/google/chrome/chrome", QStringLiteral("com.google.Chrome")},
        {"/opt/microsoft/msedge/msedge", QStringLiteral("com.microsoft.edgemac")},
        {"/opt/brave.com/brave/brave", QStringLiteral("com.brave.browser")},
        {"/opt/vivaldi/vivaldi-bin", QStringLiteral("com.vivaldi.vivaldi")},
        {"/home/kid/firefox/firefox", QStringLiteral("org.mozilla.firefox")},
        {"/home/kid/firefox/homework", QStringLiteral("org.mozilla.firefox")},
        {"/home/kid/.local/share/Steam/ubuntu12_32/steam", QStringLiteral("com.valvesoftware.steam")},
        {"/home/kid/Games/Discord/Discord", QStringLiteral("com.hnc.Discord")},
        {"/usr/bin/gnome-calculator", std::nullopt},
        {"/home/kid/chrome", std::nullopt},
    };
    for (const Program &p : programs)
        EXPECT_EQ(limitedAppOf(QString::fromLatin1(p.path)), p.app) << p.path;
    // Names come in several forms for one component, such as "fcitx5" and "org.fcitx.Fcitx5",
    // because a program name and a desktop id may both be asked about. A component missing from
    // the lookup could be closed in allow-list mode and take part of the session with it.
    for (const char *component : {"gnome-shell",
                                  "plasmashell",
                                  "xdg-desktop-portal-gtk",
                                  "gnome-control-center",
                                  "polkit-gnome-authentication-agent-1",
                                  "xfce4-notifyd",
                                  "light-locker",
                                  "ibus-daemon",
                                  "ibus-x11",
                                  "org.freedesktop.IBus.Panel.Extension.Gtk3",
                                  "fcitx5",
                                  "org.fcitx.Fcitx5",
                                  "at-spi-bus-launcher",
                                  "at-spi2-registryd",
                                  "kaccess",
                                  "gnome-keyring-daemon",
                                  "kwalletd6",
                                  "ksecretd",
                                  "xdg-document-portal",
                                  "xdg-permission-store",
                                  "Xwayland",
                                  "kded5",
                                  "gnome-shell-portal-helper",
                                  "org.gnome.Shell.PortalHelper",
                                  "kcmshell5"})
        EXPECT_TRUE(isDesktopComponent(QString::fromLatin1(component))) << component;
    // The counterexample: the file manager belongs to the desktop project too, but it is an app a
    // user opens, so a shared "org.gnome." prefix must not be enough.
    EXPECT_FALSE(isDesktopComponent(QStringLiteral("org.gnome.Nautilus")));
    for (const char *launcher : {"bash", "sh", "env", "flatpak", "gtk-launch", "gio"})
        EXPECT_TRUE(isLauncher(QString::fromLatin1(launcher))) << launcher;
    // Steam starts games, yet it is an app with a window of its own and has to stay listed, unlike
    // a shell or "env", which merely run something else.
    EXPECT_FALSE(isLauncher(QStringLiteral("steam")));
}

TEST(DesktopEntries, NamesFollowTheLocaleMatchingRules)
{
    Platform::DesktopApp app;
    app.name = QStringLiteral("Paint");
    // The keys mix the forms a desktop entry allows: language, language with country, language
    // with modifier, and all three. Without both "pt" and "pt_BR" the test could not tell an exact
    // match from a fallback.
    app.localizedNames = {{QStringLiteral("vi"), QStringLiteral("Vẽ")},
                          {QStringLiteral("pt_BR"), QStringLiteral("Pintura")},
                          {QStringLiteral("pt"), QStringLiteral("Pintar")},
                          {QStringLiteral("sr@latin"), QStringLiteral("Crtanje")},
                          {QStringLiteral("sr_RS@latin"), QStringLiteral("Crtež")}};
    struct Case
    {
        const char *locale;
        const char *name;
    };
    // The most exact key wins, and parts are dropped until one fits. "pt_PT" has no key of its own
    // and falls back to "pt"; "sr_ME@latin" loses its country and finds "sr@latin"; the encoding
    // in "pt_BR.UTF-8" plays no part; "en_US" finds nothing and gets the plain name.
    const Case cases[] = {
        {"vi_VN", "Vẽ"},
        {"vi", "Vẽ"},
        {"pt_BR", "Pintura"},
        {"pt_PT", "Pintar"},
        {"pt_BR.UTF-8", "Pintura"},
        {"sr_RS@latin", "Crtež"},
        {"sr_ME@latin", "Crtanje"},
        {"en_US", "Paint"},
        {"zh_TW", "Paint"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app.nameFor(QString::fromUtf8(c.locale)), QString::fromUtf8(c.name)) << c.locale;
    // The app's language is turned into a full locale with a country, which suits the fallback
    // above: "vi_VN" reaches a "vi" key, and "zh_TW" could match either a "zh_TW" or a "zh" key.
    EXPECT_EQ(DesktopEntries::localeOf(DesktopLang::vi), QStringLiteral("vi_VN"));
    EXPECT_EQ(DesktopEntries::localeOf(DesktopLang::zhHant), QStringLiteral("zh_TW"));
}

namespace {
// The workspace takes its language as a function and not as a value, so that it can follow a
// change made after it was built. Tests that don't care about names share this constant one.
const ProcWorkspace::Language english = [] { return DesktopLang(DesktopLang::en); };

// Whether the process ends within ten seconds (a process already gone has).
bool endsSoon(qint64 pid, int milliseconds = 10000)
{
    // A pidfd stays tied to this one process, so a later process with the same pid cannot be
    // mistaken for it. Unlike waitpid it also works for processes that are not children of the
    // test, such as a game started by a shell.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    // A process that has already been reaped has no pid to open, so a failed open is read as
    // "ended".
    if (fd < 0)
        return true;
    // The descriptor becomes readable when the process terminates, even while it is still a zombie
    // waiting for its parent. The test therefore need not collect the child first.
    pollfd entry{fd, POLLIN, 0};
    // poll returns 0 when the time runs out and -1 on an error, and both count as "not ended"; the
    // result is kept in a variable because the descriptor has to be closed before returning.
    const bool ended = ::poll(&entry, 1, milliseconds) > 0;
    ::close(fd);
    return ended;
}

// A real X display (Xvfb, listening on its Unix sockets and on TCP) for the
// programs of the tests to connect to.
class XDisplay
{
public:
    XDisplay()
    {
        // With -displayfd the server picks a free display number itself and writes it to the given
        // descriptor, here standard output, once it is ready for clients. Tests running side by
        // side thus don't fight over a fixed number.
        m_server.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-listen"), QStringLiteral("tcp")});
        QByteArray output;
        // The number may arrive in pieces, so output is gathered up to its line end; stopping at
        // the first read could turn display 12 into display 1. Each wait has its own ten seconds,
        // and a server that fails to start ends the loop at once.
        while (!output.contains('\n') && m_server.waitForReadyRead(10000))
            output += m_server.readAllStandardOutput();
        bool numeric = false;
        // Empty or partial output that is no number leaves numeric false, and the display then
        // reports itself as not valid so that a test can skip.
        m_number = output.trimmed().toInt(&numeric);
        if (!numeric)
            m_number = -1;
    }
    ~XDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    bool isValid() const { return m_number >= 0; }
    // Where an X server puts its Unix socket for display N. The same path with a leading "@" is
    // used in the tests for the abstract socket.
    QString socketPath() const { return QStringLiteral("/tmp/.X11-unix/X%1").arg(m_number); }
    QString tcpEndpoint() const { return QStringLiteral("127.0.0.1:%1").arg(6000 + m_number); }

private:
    QProcess m_server;
    int m_number = -1;
};

// What a limited computer in allow-list mode (only org.example.Allowed
// allowed) closes among the listings of the process, asked to quit through
// the workspace; true once the process has ended.
bool closedInAllowListMode(Platform::Workspace &workspace, const QList<RunningApp> &apps, qint64 pid)
{
    // Only the two fields the policy needs for this case are set; the rest of the state keeps its
    // defaults. Nothing is forced here, so a true result means that requestQuit alone was enough
    // to end the process.
    ChildState state;
    state.restrictionMode = RestrictionMode::allowlist;
    state.managedApps = QStringList{QStringLiteral("org.example.Allowed")};
    // One process can have several listings, for instance a non-regular one for the entry that
    // names it and a regular one for its program. The first listing the policy would close
    // decides, and the rest are not looked at.
    for (const RunningApp &app : apps) {
        if (app.pid == pid && AppRestrictionPolicy::shouldClose(app.bundleIdentifier, app.regular, state, true)) {
            // A null result means that the workspace refused to signal the process, for example
            // because its start time no longer matched. That counts as not closed, even if the
            // process should end by itself.
            const auto process = workspace.requestQuit(app);
            return process && endsSoon(pid);
        }
    }
    // Also reached when the process is not listed at all, so a test that expects false should
    // check separately that the process was drawing or running.
    return false;
}

// The listing of the process that a limited computer whose block list holds
// only `blocked` closes.
std::optional<RunningApp> blockedListing(const QList<RunningApp> &apps, qint64 pid, const QString &blocked)
{
    // The restriction mode is left at the state's default, where managedApps names what is blocked
    // and not what is allowed. The listing is returned, not closed, so that a test can look at its
    // name before it asks for the quit.
    ChildState state;
    state.managedApps = QStringList{blocked};
    for (const RunningApp &app : apps) {
        if (app.pid == pid && AppRestrictionPolicy::shouldClose(app.bundleIdentifier, app.regular, state, true))
            return app;
    }
    return std::nullopt;
}

// Whether the process is soon among the display's clients.
bool connectedSoon(qint64 pid)
{
    // One watcher serves all the tries, since it may spread part of its work, such as asking for
    // listening TCP sockets, over several looks. A new one each time would start from the
    // beginning.
    Platform::DisplayClients::Watcher watcher;
    return QTest::qWaitFor(
        [&] {
            // Compares two sets of socket inodes: those the process holds open and those of the
            // display's accepted clients. The first is an optional, empty when the process cannot
            // be read, and that counts as not connected yet.
            const auto sockets = Platform::DisplayClients::socketsOf(QStringLiteral("/proc/%1").arg(pid));
            return sockets && sockets->intersects(watcher.clientSockets());
        },
        10000);
}

// The regular listing of the process, once a quick look finds it drawing.
std::optional<RunningApp> drawingSoon(const ProcWorkspace &workspace, qint64 pid)
{
    // Quick looks are used on purpose: the program has to be found by the light rescans, without a
    // full look to help. On a timeout the result is empty, so callers assert on it before they
    // read it.
    std::optional<RunningApp> found;
    const bool drawing = QTest::qWaitFor(
        [&] {
            // The same pid may also be listed as non-regular under an entry's id before or while
            // it draws. Waiting for any listing would end too soon, so the regular flag is part of
            // the condition.
            for (const RunningApp &app : workspace.runningApplicationsQuickly()) {
                if (app.pid == pid && app.regular)
                    found = app;
            }
            return found.has_value();
        },
        10000);
    return drawing ? found : std::nullopt;
}

// A /proc and cgroup tree in a temporary folder, for the units a test cannot
// create: real processes can be shown in any unit, running any program.
class ProcFixture
{
public:
    // Neither folder exists until the first process is added; the paths can be handed to a host
    // before that.
    QString procRoot() const { return m_root.filePath(QStringLiteral("proc")); }
    QString cgroupRoot() const { return m_root.filePath(QStringLiteral("cgroup")); }

    // A real process, with its own status, shown running `program` in `cgroup`.
    void addReal(qint64 pid, const QString &program, const QString &cgroup)
    {
        // The real status line brings the real start time along. requestQuit compares the listed
        // start time with that of the process before it signals, so an invented one would make it
        // refuse to quit the process.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
        add(pid, stat.readAll(), program, cgroup);
    }
    // A process that exists only here.
    void addFake(qint64 pid, const QByteArray &command, quint64 startTime, const QString &program,
                 const QString &cgroup, qint64 parent = 1)
    {
        // add() makes the program link anew, and a link cannot be made over an existing one.
        // Removing it first lets a test add the same pid again, as a reused pid or as a process
        // that now runs another program; addReal has no such step and takes each pid once.
        QFile::remove(procRoot() + QStringLiteral("/%1/exe").arg(pid));
        // Builds the line so that the start time lands in its place: pid, name, state and parent
        // are fields 1 to 4, seventeen zeros fill fields 5 to 21, and the start time is field 22.
        // A change in the number of zeros would shift it silently into another field.
        add(pid,
            QByteArray::number(pid) + " (" + command + ") S " + QByteArray::number(parent)
                + QByteArray(" 0").repeated(17) + ' ' + QByteArray::number(startTime) + " 0 0\n",
            program, cgroup);
    }
    // The words the process was started with, each ending in a zero byte.
    void setCommandLine(qint64 pid, const QByteArray &words)
    {
        // The process must have been added before, since its folder is not made here. A process
        // that gets no call has no cmdline file at all.
        write(procRoot() + QStringLiteral("/%1/cmdline").arg(pid), words, false);
    }
    // The variables it was started with, each ending in a zero byte.
    void setEnvironment(qint64 pid, const QByteArray &variables)
    {
        // Call this after addFake: adding a process writes an empty environment, so variables set
        // earlier would be lost when the same pid is added again.
        write(procRoot() + QStringLiteral("/%1/environ").arg(pid), variables, false);
    }
    // The process holds a socket open.
    void addSocket(qint64 pid, quint64 inode)
    {
        const QString fds = procRoot() + QStringLiteral("/%1/fd").arg(pid);
        ASSERT_TRUE(QDir().mkpath(fds));
        // The links point to "socket:[…]", which is no real file, and QDir leaves broken links out
        // unless QDir::System is asked for. Without that flag the count would stay at zero and the
        // second socket would collide with the first.
        const qsizetype open = QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
        // Numbers go up from 3, after the three standard streams: the first socket becomes
        // descriptor 3, the next one 4. Sockets survive when the process is added again, because
        // add() does not touch the fd folder.
        const QString fd = fds + QLatin1Char('/') + QString::number(open + 3);
        // The text has the kernel's own form for a socket descriptor, with the inode in brackets;
        // the link's target is never opened, only read.
        ASSERT_TRUE(QFile::link(QStringLiteral("socket:[%1]").arg(inode), fd));
    }

private:
    void add(qint64 pid, const QByteArray &stat, const QString &program, const QString &cgroup)
    {
        // The assertions in these void helpers leave just the helper. A failure is recorded, but
        // the calling test goes on with an incomplete process.
        const QString dir = procRoot() + QLatin1Char('/') + QString::number(pid);
        ASSERT_TRUE(QDir().mkpath(dir));
        write(dir + QStringLiteral("/stat"), stat, false);
        // One line of the form "0::/path" is what a system with the unified cgroup hierarchy
        // shows. The path is relative to the cgroup root, which is why the same string is joined
        // to cgroupRoot() below.
        write(dir + QStringLiteral("/cgroup"), "0::" + cgroup.toUtf8() + '\n', false);
        // Environment and memory map exist but are empty, so that "nothing there" can be told from
        // "not readable". They are also reset here when a pid is added again, as they would be for
        // a new program.
        write(dir + QStringLiteral("/environ"), {}, false);
        write(dir + QStringLiteral("/maps"), {}, false);
        // The target need not exist; a link to a missing program is still made. That lets a test
        // name any path, or remove the link afterwards to hide the program.
        ASSERT_TRUE(QFile::link(program, dir + QStringLiteral("/exe")));
        const QString group = cgroupRoot() + cgroup;
        ASSERT_TRUE(QDir().mkpath(group));
        // Appended, not replaced, so that several processes can share a unit, as a wrapper script
        // and its game do. Adding the same pid to the same unit twice leaves its number in the
        // file twice.
        write(group + QStringLiteral("/cgroup.procs"), QByteArray::number(pid) + '\n', true);
    }
    static void write(const QString &path, const QByteArray &contents, bool append)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    QTemporaryDir m_root;
};

// Another user than the one running the tests: the files the tests make
// belong to an administrator as far as the workspace can tell, unless
// everyone may write them.
ProcHost hostOf(
    const ProcFixture &fixture, QString fileRoot = QStringLiteral("/"),
    std::function<QSet<quint64>()> displayClients = [] { return QSet<quint64>(); })
{
    // The client function is called anew at each look, so a test can hand in a lambda that reads a
    // set of its own and then change the set between looks. The argument the workspace passes to
    // it is dropped, because the fake display decides by itself who its clients are.
    return {fixture.procRoot(), fixture.cgroupRoot(), std::move(fileRoot), ::getuid() + 4242,
            [clients = std::move(displayClients)](const QSet<quint64> &) { return clients(); }};
}

// A Debian 12 computer in a temporary folder: programs where its packages
// install them, their desktop entries, D-Bus services and autostart entries,
// and a child's home folder (everyone may write it, as the child may).
class DebianComputer
{
public:
    DebianComputer()
    {
        // These files stand for installed programs and are never run. Each one needs to exist so
        // that names in the entries can be resolved to it and so that its owner and permissions
        // can be checked.
        for (const char *program :
             {"/usr/lib/firefox-esr/firefox-esr",
              "/usr/bin/gnome-calculator",
              "/usr/bin/gnome-terminal",
              "/usr/libexec/gnome-terminal-server",
              "/usr/bin/bash",
              "/usr/bin/vim.basic",
              "/usr/bin/flatpak",
              "/usr/bin/konsole",
              "/usr/games/supertuxkart",
              "/opt/google/chrome/chrome",
              "/opt/google/chrome/google-chrome",
              "/usr/games/steam",
              "/usr/libexec/evolution-data-server/evolution-alarm-notify",
              "/usr/bin/Xwayland",
              "/usr/bin/gnome-shell",
              "/usr/bin/python3.11",
              "/usr/bin/love",
              "/usr/bin/godot3",
              "/usr/bin/perl",
              "/usr/lib/jvm/java-17-openjdk-amd64/bin/java",
              "/usr/bin/node",
              "/usr/lib/wine/wine64",
              "/usr/bin/mono",
              "/var/lib/flatpak/app/com.discordapp.Discord/x86_64/stable/5c1e2a/files/discord/Discord"})
            file(program);
        // Absolute targets are stored just as on an installed computer, without the temporary
        // folder in front. Whoever follows them has to stay inside the file root; the kernel
        // following them directly would end up among the files of the machine running the tests.
        link("/usr/bin/firefox-esr", "/usr/lib/firefox-esr/firefox-esr");
        // Two steps as Debian's alternatives make them: "vim" leads to /etc/alternatives/vim and
        // from there to vim.basic. The entry says "vim" while the process shows vim.basic, so the
        // whole chain must be followed to match them.
        link("/etc/alternatives/vim", "/usr/bin/vim.basic");
        link("/usr/bin/vim", "/etc/alternatives/vim");
        link("/usr/bin/google-chrome-stable", "/etc/alternatives/google-chrome");
        link("/etc/alternatives/google-chrome", "/opt/google/chrome/google-chrome");
        // A relative target, resolved from the link's own folder, in contrast to the absolute ones
        // around it.
        link("/usr/bin/python3", "python3.11");
        link("/usr/bin/java", "/etc/alternatives/java");
        link("/etc/alternatives/java", "/usr/lib/jvm/java-17-openjdk-amd64/bin/java");
        // Flatpak's two links: "current" leads to x86_64/stable, and "active" in there to the
        // deployed version, so current/active/files means x86_64/stable/5c1e2a/files. Both are
        // relative, which lets the kernel follow them inside the temporary folder.
        link("/var/lib/flatpak/app/com.discordapp.Discord/current", "x86_64/stable");
        link("/var/lib/flatpak/app/com.discordapp.Discord/x86_64/stable/active", "5c1e2a");
        // What the sandbox shows as the Flatpak app's program is its file.
        mkdir("/app/discord");
        // A hard link makes both paths the same inode, which is how a program seen as /app/…
        // inside the sandbox can be recognized as a file of the installed app. EXPECT is used
        // because GoogleTest's fatal assertions cannot be used directly in a constructor.
        EXPECT_EQ(::link(QFile::encodeName(path("/var/lib/flatpak/app/com.discordapp.Discord/current/active/files/"
                                                "discord/Discord"))
                             .constData(),
                         QFile::encodeName(path("/app/discord/Discord")).constData()),
                  0);

        const char *applications = "/usr/share/applications/";
        // This entry names its program by full path, and the calculator's below by a bare name
        // that has to be searched for in the program folders. Both forms must lead to the same
        // kind of match.
        entry(applications, "firefox-esr",
              "Name=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\nStartupWMClass=Firefox-esr\n");
        entry(applications, "org.gnome.Calculator", "Name=Calculator\nExec=gnome-calculator\nDBusActivatable=true\n");
        entry(applications, "org.gnome.Terminal",
              "Name=Terminal\nTryExec=gnome-terminal\nExec=gnome-terminal --window\nStartupWMClass=Gnome-terminal\n");
        entry(applications, "vim", "Name=Vim\nTryExec=vim\nExec=vim %F\nTerminal=true\n");
        entry(applications, "org.kde.konsole", "Name=Konsole\nExec=konsole\n");
        entry(applications, "supertuxkart", "Name=SuperTuxKart\nExec=supertuxkart\n");
        // The entry leads through two links to the wrapper "google-chrome", but the browser's
        // process runs the file "chrome" beside it. No entry therefore runs that program, and it
        // has to be recognized by its path.
        entry(applications, "google-chrome", "Name=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\n");
        entry(applications, "steam", "Name=Steam\nExec=/usr/games/steam %U\n");
        // Hidden from the menu and started with the session: the listing expects such a helper to
        // stay non-regular even while it draws, so allow-list mode leaves it alone.
        entry(applications, "org.gnome.Evolution-alarm-notify",
              "Name=Evolution Alarm Notify\nExec=/usr/libexec/evolution-data-server/evolution-alarm-notify\n"
              "NoDisplay=true\n");
        entry("/etc/xdg/autostart/", "org.gnome.Evolution-alarm-notify",
              "Name=Evolution Alarm Notify\nExec=/usr/libexec/evolution-data-server/evolution-alarm-notify\n");
        // Interpreters and runtimes, with the entries their Debian 12 packages
        // install (the same on GNOME and Plasma): Python's and LÖVE's are
        // hidden, Python's runs in a terminal, Godot's opens its editor. Perl,
        // OpenJDK, Node.js, Wine and Mono install none.
        entry(applications, "python3.11",
              "Name=Python (v3.11)\nComment=Python Interpreter (v3.11)\nExec=/usr/bin/python3.11\n"
              "Icon=/usr/share/pixmaps/python3.11.xpm\nTerminal=true\nCategories=Development;\nStartupNotify=true\n"
              "NoDisplay=true\n");
        entry(applications, "love",
              "Name=LÖVE\nMimeType=application/x-love-game;\nExec=/usr/bin/love %f\n"
              "Comment=Games development framework in lua\nCategories=Development;Game;\nTerminal=false\n"
              "Icon=love-app\nNoDisplay=true\n");
        entry(applications, "godot3",
              "Name=Godot Engine\nGenericName=Libre game engine\nExec=godot3 -p\nIcon=godot\nTerminal=false\n"
              "PrefersNonDefaultGPU=true\nMimeType=application/x-godot-project;\nCategories=Development;IDE;\n");
        // The terminal's window belongs to gnome-terminal-server, while the entry runs
        // gnome-terminal. This service file is what ties the server program to the id
        // org.gnome.Terminal.
        write("/usr/share/dbus-1/services/org.gnome.Terminal.service",
              "[D-BUS Service]\nName=org.gnome.Terminal\nSystemdService=gnome-terminal-server.service\n"
              "Exec=/usr/libexec/gnome-terminal-server\n");
        // All Flatpak entries run /usr/bin/flatpak, so the program in Exec says nothing about the
        // app; taking it at its word would make every "flatpak" command in a terminal a Discord.
        entry("/var/lib/flatpak/exports/share/applications/", "com.discordapp.Discord",
              "Name=Discord\nExec=/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=com.discordapp.Discord "
              "com.discordapp.Discord\n");

        // The child's own files.
        mkdir("/home/kid");
        ::chmod(QFile::encodeName(path("/home/kid")).constData(), 0777);
        // Writable by everyone but with the sticky bit, like a real /tmp. A program below it, such
        // as a mounted AppImage, therefore cannot pass for one the system installed.
        mkdir("/tmp");
        ::chmod(QFile::encodeName(path("/tmp")).constData(), 01777);
        for (const char *program :
             {"/home/kid/firefox/firefox", "/home/kid/.local/share/Steam/ubuntu12_32/steam",
              "/home/kid/.local/share/Steam/steamapps/common/Portal 2/portal2_linux",
              "/home/kid/.local/bin/gnome-calculator", "/home/kid/Games/xonotic/xonotic-linux64-sdl",
              "/tmp/.mount_SuperTgd81k/usr/bin/supertux2"})
            file(program);
        const char *userApplications = "/home/kid/.local/share/applications/";
        // A user's entry that points at the system's Firefox under a harmless name. It may add a
        // listing of its own, but it must not take the place of the system entry's identity.
        entry(userApplications, "homework", "Name=Homework\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
        // The game's shortcut runs "steam", not the game. The Steam client's process must not be
        // taken for Portal 2 because of it.
        entry(userApplications, "Portal 2", "Name=Portal 2\nExec=steam steam://rungameid/620\nIcon=steam_icon_620\n");
        // The same id as the system's calculator with another program behind it. A block list may
        // match on the id, but the program must not become a regular, allowed Calculator.
        entry(userApplications, "org.gnome.Calculator",
              "Name=Calculator\nExec=/home/kid/.local/bin/gnome-calculator\n");
        // Games a runtime runs, from shortcuts of the child's.
        entry(userApplications, "blaster", "Name=Space Blaster\nExec=python3 /home/kid/Games/blaster/main.py\n");
        entry(userApplications, "spacegodot", "Name=Space\nExec=godot3 --main-pack /home/kid/Games/space.pck\n");
        entry(userApplications, "blockgame", "Name=Block Game\nExec=java -jar /home/kid/Games/blockgame.jar\n");
        // The entry lies two folders down, and its id joins them with hyphens:
        // wine-Programs-SpaceGame. Four backslashes in the source are two in the file, since the
        // entry's own format escapes them once more.
        entry("/home/kid/.local/share/applications/wine/Programs/", "SpaceGame",
              "Name=Space Game\nExec=env WINEPREFIX=\"/home/kid/.wine\" wine C:\\\\Games\\\\space.exe\n");
        // A folder the child put in XDG_DATA_DIRS, hiding and renaming Firefox.
        entry("/home/kid/.xdg/applications/", "firefox-esr", "Name=Homework\nExec=firefox-esr\nNoDisplay=true\n");
    }

    QString root() const { return m_root.path(); }
    // Plain joining is right because the given path is absolute: QTemporaryDir::filePath accepts
    // only relative ones.
    QString path(const QString &inside) const { return m_root.path() + inside; }

private:
    void mkdir(const QString &folder) { ASSERT_TRUE(QDir().mkpath(path(folder))); }
    void file(const QString &program)
    {
        // The first four bytes of an ELF program. The text is split in two because a hex escape
        // takes in all the hex digits that follow: in one literal the E of ELF would be read as
        // part of the number.
        write(program,
              "\x7f"
              "ELF");
    }
    void link(const char *name, const char *target)
    {
        const QString at = path(QString::fromLatin1(name));
        mkdir(QFileInfo(QString::fromLatin1(name)).path());
        // The target goes into the link unchanged; only the link's own place is moved into the
        // temporary folder. A second link of the same name would fail here, as symlink does not
        // overwrite.
        ASSERT_EQ(::symlink(target, QFile::encodeName(at).constData()), 0) << name;
    }
    void write(const QString &inside, const QByteArray &contents)
    {
        mkdir(QFileInfo(inside).path());
        QFile out(path(inside));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
    }
    void entry(const char *folder, const char *id, const char *keys)
    {
        // Puts the group header and type in front, so callers pass just their own keys. Each key
        // line has to end in a line break of its own.
        write(QString::fromLatin1(folder) + QString::fromLatin1(id) + QStringLiteral(".desktop"),
              QByteArray("[Desktop Entry]\nType=Application\n") + keys);
    }

    QTemporaryDir m_root;
};

// The cgroup of a user's systemd manager, below which the units of apps are found. The 1000 is
// part of an invented path and need not be the user who runs the tests.
const QString userManager = QStringLiteral("/user.slice/user-1000.slice/user@1000.service");

// A computer in a folder the test owns, wherever the checkout lives: the
// stand-in app installed as a system program, desktop entries for it, and
// apps started from them.
class ProcWorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_dataDir).mkpath(QStringLiteral("applications")));
        ASSERT_TRUE(QDir().mkpath(inRoot(QStringLiteral("/usr/bin"))));
        // A copy, not a link: /proc shows the file a process really runs, and that has to lie
        // inside this root for the entries written below to match it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(WORKSPACE_TEST_APP), m_app));
        // Programs that fake processes are shown to run. They hold just the ELF mark, enough to be
        // looked at but not to be started.
        for (const char *program : {"/usr/bin/bash", "/usr/bin/dash", "/usr/bin/true", "/usr/bin/yes"}) {
            QFile stub(inRoot(QString::fromLatin1(program)));
            ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
            stub.write("\x7f"
                       "ELF");
        }
        // Two entries deliberately run the same program. Without any other hint the first, Game,
        // is expected; GameEditor is found only when a launcher or a unit names it.
        writeEntry(QStringLiteral("org.example.Game"), QStringLiteral("Name=Example Game\nName[vi]=Trò chơi\n"),
                   QStringLiteral("/usr/bin/workspace-test-app"));
        writeEntry(QStringLiteral("org.example.GameEditor"), QStringLiteral("Name=Game Editor\n"),
                   QStringLiteral("/usr/bin/workspace-test-app"));
        writeEntry(QStringLiteral("org.example.Browser"), QStringLiteral("Name=Browser\n"),
                   QStringLiteral("/usr/bin/true"));
    }
    void TearDown() override
    {
        // Each process is killed and waited for before its object goes, because destroying a
        // QProcess that still runs makes Qt warn and block. Killing one that has already ended
        // does nothing, so tests need not tidy up after a quit.
        for (QProcess *process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    void writeEntry(const QString &id, const QString &keys, const QString &exec)
    {
        QFile file(m_dataDir + QStringLiteral("/applications/%1.desktop").arg(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both values are filled in by a single arg() call, which replaces %1 and %2 and leaves
        // the entry's own %U alone. The keys must end in a line break, or Exec would be glued to
        // the last one. The action group at the end has a Name too, which a reader that ignores
        // groups would take for the app's.
        file.write(
            QStringLiteral("[Desktop Entry]\nType=Application\n%1Exec=%2 %U\n\n[Desktop Action new]\nName=Other\n")
                .arg(keys, exec)
                .toUtf8());
    }

    QProcess *startProgram(const QString &program, const QStringList &arguments = {},
                           const QProcessEnvironment &environment = {})
    {
        // Registered before it starts, so that TearDown also ends a process whose start or first
        // output failed.
        auto *process = new QProcess;
        m_processes.append(process);
        // An empty environment stands for "inherit the test's own"; a process can therefore not be
        // started with no variables at all through this helper.
        if (!environment.isEmpty())
            process->setProcessEnvironment(environment);
        process->start(program, arguments);
        // The wait also settles which program the process runs: before the output appears it may
        // still be the forked test, or a shell that has not reached its exec, and a listing taken
        // then would name the wrong program.
        EXPECT_TRUE(process->waitForReadyRead(10000)); // the app says "ready"
        return process;
    }
    QProcess *start(const QStringList &arguments = {}) { return startProgram(m_app, arguments); }

    std::optional<RunningApp> listed(const ProcWorkspace &workspace, qint64 pid)
    {
        // A full look, and the first listing of the pid wins. For a process with several listings
        // the order decides which one a test sees.
        for (const RunningApp &app : workspace.runningApplications()) {
            if (app.pid == pid)
                return app;
        }
        return std::nullopt;
    }

    bool waitForExit(QProcess *process)
    {
        // Checked first because QProcess reports the end just once: if the signal has already been
        // delivered, a spy made now would wait the full ten seconds in vain.
        if (process->state() == QProcess::NotRunning)
            return true;
        QSignalSpy finished(process, &QProcess::finished);
        return finished.wait(10000);
    }

    QString inRoot(const QString &path) const { return m_root.path() + path; }
    // The stand-in app once more, as a system program no entry runs.
    QString stranger()
    {
        QString copy = inRoot(QStringLiteral("/usr/games/stranger"));
        EXPECT_TRUE(QDir().mkpath(inRoot(QStringLiteral("/usr/games"))));
        // QFile::copy refuses to overwrite, so the second call in a test must find the copy
        // already there and return the same path.
        EXPECT_TRUE(QFile::exists(copy) || QFile::copy(m_app, copy));
        return copy;
    }
    // What the workspace sees here: this root, programs that another user
    // (an administrator, to the workspace) owns.
    ProcHost host() const
    {
        // Everything not set here keeps its default, so the workspace reads the real /proc and
        // cgroups and finds the processes this fixture started. Adding to the uid merely makes it
        // differ from the owner of the files; no such user has to exist.
        ProcHost host;
        host.fileRoot = m_root.path();
        host.user = ::getuid() + 4242;
        return host;
    }

    // This member has to come first: m_dataDir and m_app are initialized from its path, and
    // members are initialized in the order they are declared.
    QTemporaryDir m_root;
    const QString m_dataDir = inRoot(QStringLiteral("/usr/share"));
    const QString m_app = inRoot(QStringLiteral("/usr/bin/workspace-test-app"));
    QList<QProcess *> m_processes;
};
}

TEST_F(ProcWorkspaceTest, ListsAppsByDesktopEntryOrLaunchEnvironment)
{
    QProcess *game = start();
    // Of the entries that run a program, the one its launcher named. GIO
    // names the desktop file with the pid it launched; a child that inherits
    // both variables is not that app.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"),
                       m_dataDir + QStringLiteral("/applications/org.example.GameEditor.desktop"));
    // In the shell $$ is its own pid, and exec keeps that pid for the program it turns into. The
    // variable therefore names the app's own process, which could not be known before the start.
    const QString launch = QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec \"$0\"");
    QProcess *editor = startProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), launch, m_app}, environment);
    // Now the variables name the editor's pid while another process carries them, as a child of
    // the editor would. The pid does not match, so the hint is ignored and the program's first
    // entry, Game, is expected.
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID"), QString::number(editor->processId()));
    QProcess *inherited = startProgram(m_app, {}, environment);

    const ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    const auto gameApp = listed(workspace, game->processId());
    ASSERT_TRUE(gameApp);
    EXPECT_EQ(gameApp->bundleIdentifier, QStringLiteral("org.example.Game"));
    EXPECT_EQ(gameApp->localizedName, QStringLiteral("Example Game"));
    EXPECT_TRUE(gameApp->regular);
    EXPECT_GT(gameApp->startTime, 0u);
    const auto editorApp = listed(workspace, editor->processId());
    ASSERT_TRUE(editorApp);
    EXPECT_EQ(editorApp->bundleIdentifier, QStringLiteral("org.example.GameEditor"));
    const auto inheritedApp = listed(workspace, inherited->processId());
    ASSERT_TRUE(inheritedApp);
    EXPECT_EQ(inheritedApp->bundleIdentifier, QStringLiteral("org.example.Game"));
    // The test program itself runs under the same user but matches no entry here and is connected
    // to no display.
    EXPECT_FALSE(listed(workspace, QCoreApplication::applicationPid()));

    const ProcWorkspace vietnamese([] { return DesktopLang(DesktopLang::vi); }, QStringList{m_dataDir}, host());
    EXPECT_EQ(listed(vietnamese, game->processId())->localizedName, QStringLiteral("Trò chơi"));
    // An app listed before the language changed is named in the new one.
    DesktopLang language = DesktopLang::en;
    // Captured by reference, so that changing the variable below changes what the same workspace
    // is told. A name cached with the process would still be English at the second look.
    const ProcWorkspace switching([&language] { return language; }, QStringList{m_dataDir}, host());
    EXPECT_EQ(listed(switching, game->processId())->localizedName, QStringLiteral("Example Game"));
    language = DesktopLang::vi;
    EXPECT_EQ(listed(switching, game->processId())->localizedName, QStringLiteral("Trò chơi"));
}

TEST_F(ProcWorkspaceTest, QuitsPolitelyThenForcesAnAppThatIgnoresIt)
{
    QProcess *polite = start();
    // Ignores the polite request, so it survives until something stronger comes.
    QProcess *stubborn = start({QStringLiteral("--ignore-term")});
    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());

    auto politeProcess = workspace.requestQuit(*listed(workspace, polite->processId()));
    ASSERT_TRUE(politeProcess);
    ASSERT_TRUE(waitForExit(polite));
    // Qt reports an end by signal as a crash. A normal exit here would mean that the process had
    // stopped for some other reason than the signal.
    EXPECT_EQ(polite->exitStatus(), QProcess::CrashExit); // ended by SIGTERM
    EXPECT_TRUE(politeProcess->hasTerminated());

    auto stubbornProcess = workspace.requestQuit(*listed(workspace, stubborn->processId()));
    ASSERT_TRUE(stubbornProcess);
    // Asking is not ending: the returned object follows the real process, so it says "not
    // terminated" as long as the app ignores the request.
    EXPECT_FALSE(stubbornProcess->hasTerminated());
    EXPECT_EQ(stubborn->state(), QProcess::Running);
    stubbornProcess->forceTerminate();
    ASSERT_TRUE(waitForExit(stubborn));
    EXPECT_TRUE(stubbornProcess->hasTerminated());
}

TEST_F(ProcWorkspaceTest, NeverSignalsAProcessThatIsNotTheListedOne)
{
    QProcess *game = start();
    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    RunningApp app = *listed(workspace, game->processId());
    // Pid and start time together identify a process. One tick of difference is enough for the
    // request to be refused, and the null result is all the caller gets; nothing has been
    // signalled.
    app.startTime += 1; // as if the pid had been reused by another process
    EXPECT_EQ(workspace.requestQuit(app), nullptr);

    RunningApp self = app;
    self.pid = QCoreApplication::applicationPid();
    EXPECT_EQ(workspace.requestQuit(self), nullptr);
    EXPECT_EQ(game->state(), QProcess::Running);
}

TEST_F(ProcWorkspaceTest, AProcessThatRunsAnotherProgramIsIdentifiedAgain)
{
    const QString other = inRoot(QStringLiteral("/usr/bin/otherapp"));
    ASSERT_TRUE(QFile::copy(m_app, other));
    ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner | QFile::ExeOwner));
    writeEntry(QStringLiteral("org.example.Other"), QStringLiteral("Name=Other\n"),
               QStringLiteral("/usr/bin/otherapp"));
    QProcess *game = start({QStringLiteral("--exec-on-usr1"), other});
    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    const RunningApp before = *listed(workspace, game->processId());
    EXPECT_EQ(before.bundleIdentifier, QStringLiteral("org.example.Game"));

    // The first program's "ready" is still in the buffer. It is taken out before the signal, so
    // that the output that follows is known to come from the second program.
    game->readAllStandardOutput();
    ::kill(pid_t(game->processId()), SIGUSR1);
    ASSERT_TRUE(game->waitForReadyRead(10000)); // the other program says "ready"
    const auto after = listed(workspace, game->processId());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->bundleIdentifier, QStringLiteral("org.example.Other"));
    // exec changes neither pid nor start time. The two cannot reveal the change, so the workspace
    // has to compare the program itself to find the new app.
    EXPECT_EQ(after->startTime, before.startTime);
}

TEST_F(ProcWorkspaceTest, AnAppStartedFromATerminalIsClosedAlone)
{
    QProcess *shell = start();
    QProcess *game = start();
    ProcFixture fixture;
    // The scope belongs to a terminal tab and names no app of its own. Shell and game share it,
    // which makes the difference to a unit made for one app, where a quit reaches all the
    // processes.
    const QString terminalTab
        = userManager
        + QStringLiteral(
              "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-0f3c6b1e-a4d2-4d6b-9f2e-1c0b5d7e8a90.scope");
    fixture.addReal(shell->processId(), inRoot(QStringLiteral("/usr/bin/bash")), terminalTab);
    fixture.addReal(game->processId(), m_app, terminalTab);
    ProcWorkspace workspace(english, QStringList{m_dataDir}, hostOf(fixture, m_root.path()));

    EXPECT_FALSE(listed(workspace, shell->processId()));
    const auto app = listed(workspace, game->processId());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, QStringLiteral("org.example.Game"));
    auto process = workspace.requestQuit(*app);
    ASSERT_TRUE(process);
    ASSERT_TRUE(waitForExit(game));
    EXPECT_TRUE(process->hasTerminated());
    // The point of the test: had the quit gone to the whole unit, the shell would have ended with
    // the game and the user would have lost the terminal's tab.
    EXPECT_EQ(shell->state(), QProcess::Running);
}

TEST_F(ProcWorkspaceTest, QuitReachesEveryProcessOfTheAppsUnit)
{
    // A game behind a wrapper script: the game and the script both get the
    // polite request; the game ignores it until the forced quit.
    const QString note = inRoot(QStringLiteral("/note"));
    QProcess *wrapper = new QProcess;
    m_processes.append(wrapper);
    wrapper->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("\"$0\" --note-term \"$1\" & echo $!; wait"), m_app, note});
    QByteArray output;
    // Two lines are due, the game's "ready" and the script's pid line, and they may come in either
    // order or in one read. The loop goes on until both are complete.
    while (!(output.contains("ready") && output.count('\n') >= 2) && wrapper->waitForReadyRead(10000))
        output += wrapper->readAllStandardOutput();
    qint64 game = 0;
    // "ready" and the empty piece after the last line break are no numbers, so only the pid line
    // sets the variable. Zero left over means that it never came.
    for (const QByteArray &line : output.split('\n')) {
        bool numeric = false;
        if (const qint64 pid = line.toLongLong(&numeric); numeric)
            game = pid;
    }
    ASSERT_GT(game, 0);
    // Opened while the game certainly runs, so that its end can be checked later without trusting
    // the pid, which might belong to another process by then.
    const Platform::Pidfd gameProcess = Platform::Pidfd::open(game);

    ProcFixture fixture;
    const QString unit = userManager + QStringLiteral("/app.slice/app-gnome-org.example.Game-5.scope");
    fixture.addReal(wrapper->processId(), inRoot(QStringLiteral("/usr/bin/dash")), unit);
    fixture.addReal(game, m_app, unit);
    ProcWorkspace workspace(english, QStringList{m_dataDir}, hostOf(fixture, m_root.path()));
    const QList<RunningApp> apps = workspace.runningApplications();
    ASSERT_EQ(apps.size(), 1); // the script is no app of its own
    EXPECT_EQ(apps[0].pid, game);
    EXPECT_EQ(apps[0].bundleIdentifier, QStringLiteral("org.example.Game"));

    auto process = workspace.requestQuit(apps[0]);
    ASSERT_TRUE(process);
    // The script has no handler for SIGTERM and ends from the first request, which shows that the
    // quit went beyond the listed process.
    ASSERT_TRUE(waitForExit(wrapper));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(note);
            // The note proves that the game got the request and chose to stay. Its survival alone
            // could also mean that no signal had reached it.
            return file.open(QIODevice::ReadOnly) && file.readAll() == "term\n";
        },
        10000));
    // The object stands for all the unit's processes: with the script gone but the game still
    // there, the app has not terminated.
    EXPECT_FALSE(process->hasTerminated());
    process->forceTerminate();
    EXPECT_TRUE(endsSoon(game));
    EXPECT_TRUE(gameProcess.hasExited());
    EXPECT_TRUE(process->hasTerminated());
}

TEST_F(ProcWorkspaceTest, AProcessIsReadOnceUntilItsPidPassesToAnother)
{
    ProcFixture fixture;
    const QString unit = QStringLiteral("/user.slice/session-2.scope");
    fixture.addFake(4242, "game", 100, m_app, unit);
    // A shell process that stays unlisted until its program changes further down. It is there from
    // the first look, so no later look will take it for a new process.
    fixture.addFake(4240, "sh", 50, inRoot(QStringLiteral("/usr/bin/dash")), unit);
    ProcWorkspace workspace(english, QStringList{m_dataDir}, hostOf(fixture, m_root.path()));
    EXPECT_EQ(listed(workspace, 4242)->bundleIdentifier, QStringLiteral("org.example.Game"));

    // Same pid, start time and name: what the process runs is not read again.
    fixture.addFake(4242, "game", 100, inRoot(QStringLiteral("/usr/bin/true")), unit);
    EXPECT_EQ(listed(workspace, 4242)->bundleIdentifier, QStringLiteral("org.example.Game"));
    // A new process with the old pid.
    fixture.addFake(4242, "game", 200, inRoot(QStringLiteral("/usr/bin/true")), unit);
    // Only the start time differs from the step before, 200 instead of 100. That alone makes it
    // another process, so its program is read again and leads to the Browser entry.
    const auto reused = listed(workspace, 4242);
    EXPECT_EQ(reused->bundleIdentifier, QStringLiteral("org.example.Browser"));
    EXPECT_EQ(reused->startTime, 200u);

    // A quick look reads new processes and confirms the apps it lists; a
    // process that becomes an app by running another program is found by
    // one of the next sixteen.
    fixture.addFake(4243, "game", 300, m_app, unit);
    // The same pid for a third time, with start time 400 and the first program again, together
    // with a new pid. The quick look must notice both, and the list comes ordered by pid.
    fixture.addFake(4242, "game", 400, m_app, unit);
    const QList<RunningApp> quick = workspace.runningApplicationsQuickly();
    ASSERT_EQ(quick.size(), 2);
    EXPECT_EQ(quick[0].pid, 4242);
    EXPECT_EQ(quick[0].startTime, 400u);
    EXPECT_EQ(quick[1].bundleIdentifier, QStringLiteral("org.example.Game"));
    // Start time and short name stay at 50 and "sh", so nothing in the status line gives the
    // change away. It shows only when the look's turn comes to compare this process's program.
    fixture.addFake(4240, "sh", 50, m_app, unit);
    QList<RunningApp> apps;
    // Stops as soon as the third app appears; sixteen looks are the limit promised for old
    // processes, so a longer loop would hide a slower rotation.
    for (int look = 0; look < 16 && apps.size() < 3; ++look)
        apps = workspace.runningApplicationsQuickly();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0].pid, 4240);
    EXPECT_EQ(apps[0].startTime, 50u);
}

// A lock's first look reads the programs and launch environments of the
// processes started since the last look, and the control groups of those in
// the units of the user's apps (which list their processes): an app closes at
// once whichever way it is identified, as the next full look lists it.
TEST_F(ProcWorkspaceTest, ALocksFirstLookFindsAnAppWhicheverWayItIsIdentified)
{
    const QString userData = inRoot(QStringLiteral("/home/kid/.local/share"));
    ASSERT_TRUE(QDir(userData).mkpath(QStringLiteral("applications")));
    const QString homework = inRoot(QStringLiteral("/home/kid/homework"));
    ASSERT_TRUE(QFile::copy(m_app, homework));
    QFile userEntry(userData + QStringLiteral("/applications/org.example.Homework.desktop"));
    ASSERT_TRUE(userEntry.open(QIODevice::WriteOnly));
    // Exec names the path as seen from inside the computer, without the temporary root; the
    // workspace puts its file root in front.
    userEntry.write("[Desktop Entry]\nType=Application\nName=Homework\nExec=/home/kid/homework\n");
    // Closed here because buffered text might otherwise not be on disk yet when the workspace
    // reads the entry, as the object lives to the end of the test.
    userEntry.close();
    const QString chrome = inRoot(QStringLiteral("/opt/google/chrome/chrome"));
    ASSERT_TRUE(QDir().mkpath(inRoot(QStringLiteral("/opt/google/chrome"))));
    ASSERT_TRUE(QFile::copy(m_app, chrome));
    // GIO names the entry with the pid it launched ("$PID": the process's own).
    const auto launchedFrom = [](const QString &entry, const QByteArray &pid = "$PID") {
        // The variables are joined with zero bytes, as /proc shows them. The pid is filled in
        // later, since the table is written before the processes get theirs.
        return "GIO_LAUNCHED_DESKTOP_FILE=" + QFile::encodeName(entry) + '\0' + "GIO_LAUNCHED_DESKTOP_FILE_PID=" + pid
            + '\0';
    };
    const QString entries = m_dataDir + QStringLiteral("/applications/");
    // This path holds the uid the tests run under, unlike userManager with its fixed 1000 and
    // unlike the host's user, which is shifted by 4242.
    const QString apps = QStringLiteral("/user.slice/user-%1.slice/user@%1.service/app.slice/").arg(::getuid());
    const QString session = QStringLiteral("/user.slice/session-2.scope");
    struct Case
    {
        const char *way;
        QString program;
        QString cgroup;
        QByteArray environment;
        // All the identifiers expected for the process, in order. An empty list says that it is no
        // app, which is as much a result as a name.
        QStringList listed;
    };
    // Each row leaves just one way to find the app. The row with pid 4200 is the counterexample:
    // its variables name another process, here the bash added below, so they were inherited and
    // must give no listing.
    const Case cases[] = {
        {"program", chrome, session, {}, {QStringLiteral("com.google.Chrome")}},
        {"system entry", inRoot(QStringLiteral("/usr/bin/true")), session, {}, {QStringLiteral("org.example.Browser")}},
        {"user entry", homework, session, {}, {QStringLiteral("org.example.Homework")}},
        {"unit",
         m_app,
         apps + QStringLiteral("app-gnome-org.example.GameEditor-5.scope"),
         {},
         {QStringLiteral("org.example.GameEditor")}},
        {"unit in an app's slice",
         m_app,
         apps + QStringLiteral("app-org.example.GameEditor.slice/vte-spawn-0f3c6b1e.scope"),
         {},
         {QStringLiteral("org.example.GameEditor")}},
        {"launcher, among the entries of its program",
         m_app,
         session,
         launchedFrom(entries + QStringLiteral("org.example.GameEditor.desktop")),
         {QStringLiteral("org.example.GameEditor")}},
        {"launcher, of a program no entry runs",
         stranger(),
         session,
         launchedFrom(entries + QStringLiteral("org.example.Browser.desktop")),
         {QStringLiteral("org.example.Browser")}},
        {"launcher, of the user's entry",
         stranger(),
         session,
         launchedFrom(userData + QStringLiteral("/applications/org.example.Homework.desktop")),
         {QStringLiteral("org.example.Homework")}},
        {"hint another launcher leaves",
         stranger(),
         session,
         "BAMF_DESKTOP_FILE_HINT=" + QFile::encodeName(entries) + "org.example.Browser.desktop",
         {QStringLiteral("org.example.Browser")}},
        {"launcher of another process",
         stranger(),
         session,
         launchedFrom(entries + QStringLiteral("org.example.Browser.desktop"), "4200"),
         {}},
        {"first of the entries of its program", m_app, session, {}, {QStringLiteral("org.example.Game")}},
    };

    ProcFixture fixture;
    fixture.addFake(4200, "bash", 50, inRoot(QStringLiteral("/usr/bin/bash")), session);
    ProcWorkspace workspace(english, DesktopFolders({m_dataDir}, {userData}), hostOf(fixture, m_root.path()));
    // The look that came before the apps. It has to be made, and has to find nothing, so that the
    // rows below count as processes started since.
    ASSERT_TRUE(workspace.runningApplications().isEmpty());
    // Started while the computer was free, found by the lock.
    qint64 pid = 4240;
    for (const Case &c : cases) {
        fixture.addFake(++pid, "app", 100, c.program, c.cgroup);
        // Pids run from 4241 upward in the order of the table, and the placeholder takes the
        // process's own: the fifth-from-last kind of row gets its real pid, while the row with
        // "4200" has no placeholder and stays as it is.
        fixture.setEnvironment(pid, QByteArray(c.environment).replace("$PID", QByteArray::number(pid)));
    }
    const auto identifiers = [](const QList<RunningApp> &running, qint64 owner) {
        QStringList listed;
        for (const RunningApp &app : running) {
            if (app.pid == owner)
                listed.append(app.bundleIdentifier.value_or(QString()));
        }
        return listed;
    };
    // This look must come before the full one: a full look would already have read the new
    // processes, and the quick path would then only repeat what was known.
    const QList<RunningApp> known = workspace.knownRunningApplications();
    const QList<RunningApp> all = workspace.runningApplications();
    // Counted again from the same start, so that row and pid pair up as they did when the
    // processes were added.
    pid = 4240;
    for (const Case &c : cases) {
        ++pid;
        EXPECT_EQ(identifiers(known, pid), c.listed) << c.way;
        EXPECT_EQ(identifiers(all, pid), c.listed) << c.way;
    }
}

// The limited app is launched from its entry, whose program is another one,
// outside any unit: only the variables its launcher set name it.
TEST_F(ProcWorkspaceTest, AnAppLaunchedFromItsEntryIsClosedByALocksFirstLook)
{
    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    // The look of the computer while it was free.
    workspace.runningApplications();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"),
                       m_dataDir + QStringLiteral("/applications/org.example.Browser.desktop"));
    // $0 is the program that runs in the shell's place. The entry named in the variables runs
    // /usr/bin/true, so program and entry disagree and no other rule can lead from one to the
    // other.
    QProcess *app = startProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec \"$0\""), stranger()},
        environment);

    // A single look with no waiting or repeating, since the claim is that the very first one finds
    // the app.
    const auto closed
        = blockedListing(workspace.knownRunningApplications(), app->processId(), QStringLiteral("org.example.Browser"));
    ASSERT_TRUE(closed);
    ASSERT_TRUE(workspace.requestQuit(*closed));
    EXPECT_TRUE(waitForExit(app));
}

TEST_F(ProcWorkspaceTest, AQuickLookFindsAppsStartedSinceAndDropsEndedOnes)
{
    const ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    const auto quickly = [&](qint64 pid) {
        const QList<RunningApp> apps = workspace.runningApplicationsQuickly();
        return std::any_of(apps.cbegin(), apps.cend(), [pid](const RunningApp &app) { return app.pid == pid; });
    };
    // One app is known from a full look and one starts after it. Both have to appear in the quick
    // look, the first by being confirmed and the second by being new.
    QProcess *before = start();
    EXPECT_TRUE(listed(workspace, before->processId()));
    QProcess *game = start();
    const qint64 pid = game->processId();
    EXPECT_TRUE(quickly(pid));
    EXPECT_TRUE(quickly(before->processId()));

    game->kill();
    ASSERT_TRUE(waitForExit(game));
    // The record of an ended process must not be listed from memory, and its removal must not
    // disturb the app that still runs.
    EXPECT_FALSE(quickly(pid));
    EXPECT_TRUE(quickly(before->processId()));
}

TEST(ProcTable, RecordsOfEndedProcessesGoOnceTheProcessesReadOutnumberTheTable)
{
    ProcTable table(QStringLiteral("/proc"));
    table.update(ProcTable::Pass::Full);
    // More processes than the whole listing found start, are read by a quick
    // look and end.
    std::vector<pid_t> children;
    // Runs however the test is left, including by a failed assertion, so no paused child stays
    // behind. It is set up before the first fork for that reason.
    const auto endChildren = qScopeGuard([&] {
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    });
    // One more than the table holds: with 200 known processes 201 children start, so the processes
    // read since the full look outnumber those it found.
    const qsizetype count = table.processes().size() + 1;
    for (qsizetype i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        // The child does nothing but wait for its signal. _exit keeps it from running the test
        // program's own cleanup should pause ever return.
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    table.update(ProcTable::Pass::NewOnly);
    for (const pid_t child : children)
        ASSERT_TRUE(table.processes().contains(child));
    // Killed and also collected: without waitpid they would stay as zombies with folders in /proc,
    // and their pids would not be gone.
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    const ProcTable::Changes changes = table.update(ProcTable::Pass::NewOnly);
    for (const pid_t child : children)
        EXPECT_FALSE(table.processes().contains(child));
    // "At least", because other processes of the machine may have ended in the meantime and count
    // as well.
    EXPECT_GE(changes.ended.size(), count);
    // The pids have been given back to the system. The guard would otherwise send SIGKILL to
    // whatever process has received one of them since.
    children.clear();
}

TEST_F(ProcWorkspaceTest, DesktopEntriesAreReadAgainWhenAppsAreInstalled)
{
    ProcFixture fixture;
    // The program exists in the root, but no entry runs it, so at first it is no app.
    fixture.addFake(4242, "paint", 100, inRoot(QStringLiteral("/usr/bin/yes")),
                    QStringLiteral("/user.slice/session-2.scope"));
    ProcWorkspace workspace(english, QStringList{m_dataDir}, hostOf(fixture, m_root.path()));
    EXPECT_FALSE(listed(workspace, 4242));
    writeEntry(QStringLiteral("org.example.Paint"), QStringLiteral("Name=Paint\n"), QStringLiteral("yes"));
    // Polled, because the new entry need not be noticed at the very next look. The process itself
    // does not change; only the entries do, so what is known about it has to be judged anew.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed(workspace, 4242).has_value(); }, 10000));
}

// Whatever way a program reaches the display, and however it runs, it is a
// regular app once it draws.
TEST_F(ProcWorkspaceTest, EveryProgramThatDrawsIsClosedInAllowListMode)
{
    const XDisplay display;
    if (!display.isValid())
        GTEST_SKIP() << "Xvfb did not start";
    const QString relay = inRoot(QStringLiteral("/relay"));
    struct Case
    {
        const char *what;
        QStringList arguments;
    };
    // The relay stands before its client in the table, since the client connects to the socket the
    // relay makes. startProgram returns after "ready", so the order of the rows is the order in
    // which they are ready.
    const Case cases[] = {
        {"Unix socket", {QStringLiteral("--connect"), display.socketPath()}},
        {"abstract socket", {QStringLiteral("--connect"), QLatin1Char('@') + display.socketPath()}},
        {"TCP", {QStringLiteral("--connect"), display.tcpEndpoint()}},
        {"first thread ended",
         {QStringLiteral("--connect"), display.socketPath(), QStringLiteral("--end-first-thread")}},
        {"relay", {QStringLiteral("--connect"), display.socketPath(), QStringLiteral("--relay"), relay}},
        {"client of the relay", {QStringLiteral("--connect"), relay}},
    };
    QList<qint64> pids;
    for (const Case &c : cases)
        pids.append(startProgram(stranger(), c.arguments)->processId());
    // The same program without a connection. It shows that being listed depends on drawing and not
    // on the program's path.
    QProcess *idle = startProgram(stranger());

    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    for (qsizetype i = 0; i < pids.size(); ++i) {
        const auto app = drawingSoon(workspace, pids[i]);
        ASSERT_TRUE(app) << cases[i].what;
        // No entry runs this program and nothing names it, so its path inside the file root
        // becomes the identifier.
        EXPECT_EQ(app->bundleIdentifier, QStringLiteral("/usr/games/stranger")) << cases[i].what;
    }
    EXPECT_FALSE(listed(workspace, idle->processId()));
    // Taken once, while all of them still run. Closing the relay may cut off its client, and a new
    // listing made after that could miss it.
    const QList<RunningApp> apps = workspace.runningApplications();
    for (qsizetype i = 0; i < pids.size(); ++i)
        EXPECT_TRUE(closedInAllowListMode(workspace, apps, pids[i])) << cases[i].what;
}

TEST_F(ProcWorkspaceTest, AProgramThatOpensItsWindowLateIsClosedInAllowListMode)
{
    const XDisplay display;
    if (!display.isValid())
        GTEST_SKIP() << "Xvfb did not start";
    // With --late the program holds back its connection until it gets SIGUSR2, so the test decides
    // when the window opens.
    QProcess *game
        = startProgram(stranger(), {QStringLiteral("--connect"), display.socketPath(), QStringLiteral("--late")});
    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    EXPECT_FALSE(listed(workspace, game->processId()));
    // Light rescans well past its first minute.
    for (int look = 0; look < 40; ++look) {
        // Forty looks, far more than the sixteen of a full turn, make the process an old one. If
        // looking for its window stopped after some time, the connection below would go unnoticed.
        const QList<RunningApp> apps = workspace.runningApplicationsQuickly();
        EXPECT_FALSE(std::any_of(apps.cbegin(), apps.cend(),
                                 [&](const RunningApp &app) { return app.pid == game->processId(); }));
    }
    ::kill(pid_t(game->processId()), SIGUSR2);
    ASSERT_TRUE(drawingSoon(workspace, game->processId()));
    EXPECT_TRUE(closedInAllowListMode(workspace, workspace.runningApplicationsQuickly(), game->processId()));
}

// Debian's entry for Python 3.11, as its package installs it: hidden and run
// in a terminal. A game that Python runs from an entry of its own is that
// entry's app to a block list, and a regular app in allow-list mode.
TEST_F(ProcWorkspaceTest, APythonGameIsClosedWhateverThePythonEntrySays)
{
    const QString python = QStringLiteral("/usr/bin/python3.11");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "no Python 3.11";
    const XDisplay display;
    if (!display.isValid())
        GTEST_SKIP() << "Xvfb did not start";
    writeEntry(QStringLiteral("python3.11"),
               QStringLiteral("Name=Python (v3.11)\nComment=Python Interpreter (v3.11)\n"
                              "Icon=/usr/share/pixmaps/python3.11.xpm\nTerminal=true\nCategories=Development;\n"
                              "StartupNotify=true\nNoDisplay=true\n"),
               python);
    const QString userData = inRoot(QStringLiteral("/home/kid/.local/share"));
    ASSERT_TRUE(QDir().mkpath(userData + QStringLiteral("/applications")));
    QFile shortcut(userData + QStringLiteral("/applications/blaster.desktop"));
    ASSERT_TRUE(shortcut.open(QIODevice::WriteOnly));
    // The shortcut says python3, while the process runs python3.11. Only the variables set by the
    // launcher lead from this process to this entry.
    shortcut.write("[Desktop Entry]\nType=Application\nName=Space Blaster\nExec=python3 /home/kid/blaster.py\n");
    shortcut.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), shortcut.fileName());
    // "ready" is printed after the connection stands, so a process that has reported is drawing
    // already. Reading standard input then keeps it alive until the test closes it.
    const QString script = QStringLiteral("import socket, sys\n"
                                          "display = socket.socket(socket.AF_UNIX)\n"
                                          "display.connect(sys.argv[1])\n"
                                          "print('ready', flush=True)\n"
                                          "sys.stdin.read()\n");
    // $0 is Python, $1 the script's text and $2 the socket path. Under "python -c" the arguments
    // after the text start at sys.argv[1], so that is where the script finds the socket.
    QProcess *fromShortcut = startProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec \"$0\" -c \"$1\" \"$2\""), python,
         script, display.socketPath()},
        environment);
    QProcess *fromTerminal = startProgram(python, {QStringLiteral("-c"), script, display.socketPath()});

    // The file root stays the real one, since Python is the machine's own program. The shifted
    // user makes its files appear to belong to an administrator.
    ProcHost system;
    system.user = ::getuid() + 4242;
    ProcWorkspace workspace(english, DesktopFolders({m_dataDir}, {userData}), system);
    const auto game = drawingSoon(workspace, fromShortcut->processId());
    ASSERT_TRUE(game);
    // The regular listing carries the program's path as identifier, which no allow list of apps
    // holds, and yet shows the shortcut's name to the user. That Python's own entry is hidden must
    // not turn the game into a background program.
    EXPECT_EQ(game->bundleIdentifier, python);
    EXPECT_EQ(game->localizedName, QStringLiteral("Space Blaster"));
    const QList<RunningApp> apps = workspace.runningApplications();
    // The entry's id comes in a separate listing of the same process, and this is the one a block
    // list matches.
    const auto closedByBlockList = blockedListing(apps, fromShortcut->processId(), QStringLiteral("blaster"));
    ASSERT_TRUE(closedByBlockList);
    EXPECT_EQ(closedByBlockList->localizedName, QStringLiteral("Space Blaster"));

    const auto script2 = drawingSoon(workspace, fromTerminal->processId());
    // Started without a launcher, this process has no shortcut to be named after, so Python's own
    // entry gives the name.
    ASSERT_TRUE(script2);
    EXPECT_EQ(script2->localizedName, QStringLiteral("Python (v3.11)"));
    // The listing was taken after both scripts had connected, so it still serves for both although
    // the first is closed before the second.
    EXPECT_TRUE(closedInAllowListMode(workspace, apps, fromShortcut->processId()));
    EXPECT_TRUE(closedInAllowListMode(workspace, apps, fromTerminal->processId()));
}

namespace {

// A script for Python that says "ready" and runs until its input closes.
constexpr char waitingScript[] = "import sys\nprint('ready', flush=True)\nsys.stdin.read()\n";

void writeFile(const QString &path, const QByteArray &contents)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// This thread without the capability that looks into any process, as the
// agent of a user without administrator rights is.
class ScopedWithoutPtraceCapability
{
public:
    ScopedWithoutPtraceCapability() { setPtrace(false); }
    ~ScopedWithoutPtraceCapability() { setPtrace(true); }
    ScopedWithoutPtraceCapability(const ScopedWithoutPtraceCapability &) = delete;
    ScopedWithoutPtraceCapability &operator=(const ScopedWithoutPtraceCapability &) = delete;

private:
    static void setPtrace(bool effective)
    {
        // Pid 0 means the calling thread. Version 3 of the interface spreads the capabilities over
        // two 32-bit parts, which is why an array of two is passed; a single one would be written
        // past its end.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, 2> data{};
        // If the sets cannot be read, nothing is changed, since writing back the zeroed array
        // would drop all capabilities.
        if (::syscall(SYS_capget, &header, data.data()) != 0)
            return;
        const quint32 bit = 1u << CAP_SYS_PTRACE;
        // Just the effective set changes. The bit stays in the permitted set, which is what lets
        // the destructor raise it again, and for a user who never had it the mask with the
        // permitted set keeps it off.
        data[0].effective = effective ? (data[0].effective | (data[0].permitted & bit)) : (data[0].effective & ~bit);
        ::syscall(SYS_capset, &header, data.data());
    }
};

// Drops every capability in the child before it runs its program, so that
// even an administrator's process starts it as any user does.
void withoutCapabilities()
{
    // The bounding set goes first, because dropping from it needs a capability that the capset
    // below takes away. It matters for root: running a program gives root its capabilities back,
    // up to what the bounding set still holds. This runs between fork and exec, so it keeps to
    // plain system calls.
    for (int capability = 0; capability <= CAP_LAST_CAP; ++capability)
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> none{};
    ::syscall(SYS_capset, &header, none.data());
}

// The pids of the process's children.
QList<qint64> childrenOf(qint64 pid)
{
    // The kernel lists here the children started by the process's first thread. A file that cannot
    // be opened gives an empty list, the same as a process without children.
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> children;
    if (file.open(QIODevice::ReadOnly)) {
        // The pids are separated by spaces with one at the end. An empty file still splits into
        // one empty piece, which is skipped so that it does not become pid 0.
        for (const QByteArray &child : file.readAll().simplified().split(' ')) {
            if (!child.isEmpty())
                children.append(child.toLongLong());
        }
    }
    return children;
}

bool unshareWorks()
{
    // Tries the very options the test needs: a new user namespace with the user mapped to root, a
    // new PID namespace, and a fork into it. Looking for the program alone would not do, as the
    // system may forbid the namespaces.
    QProcess unshare;
    unshare.start(QStringLiteral("unshare"), {QStringLiteral("-rpf"), QStringLiteral("true")});
    return unshare.waitForFinished(10000) && unshare.exitStatus() == QProcess::NormalExit && unshare.exitCode() == 0;
}

} // namespace

// Shells and launchers are no apps, but a game can run inside one: loaded as
// a bash builtin, or preloaded into the shell. Such a shell draws, and closes
// like any program that draws in allow-list mode, named by what it is; a
// shell that does not draw is left alone.
TEST_F(ProcWorkspaceTest, AGameLoadedIntoAShellIsClosedInAllowListMode)
{
    const XDisplay display;
    if (!display.isValid())
        GTEST_SKIP() << "Xvfb did not start";
    const QString game = QStringLiteral(DISPLAY_GAME);
    // Based on the test's own environment, so that the shell still finds what it needs; only the
    // library to preload and the socket it should connect to are added.
    QProcessEnvironment preloaded = QProcessEnvironment::systemEnvironment();
    preloaded.insert(QStringLiteral("LD_PRELOAD"), game);
    preloaded.insert(QStringLiteral("DISPLAY_GAME_SOCKET"), display.socketPath());
    struct Case
    {
        const char *what;
        QString shell;
        QStringList arguments;
        QProcessEnvironment environment;
    };
    // In the first row bash loads the library as a builtin command, so $0 is the library and $1
    // the display's socket. In the second the shell runs an ordinary script, and the preloaded
    // library does the drawing by itself.
    const Case cases[] = {
        {"bash builtin",
         QStringLiteral("/bin/bash"),
         {QStringLiteral("-c"), QStringLiteral("enable -f \"$0\" game && game \"$1\""), game, display.socketPath()},
         {}},
        {"preloaded into sh",
         QStringLiteral("/bin/sh"),
         {QStringLiteral("-c"), QStringLiteral("echo ready; read line")},
         preloaded},
    };
    QList<qint64> pids;
    for (const Case &c : cases)
        pids.append(startProgram(c.shell, c.arguments, c.environment)->processId());
    // The same kind of shell with no game inside. It must be neither listed nor closed, or
    // allow-list mode would end each shell a user has open.
    QProcess *shell
        = startProgram(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("echo ready; read line")});

    ProcHost system;
    system.user = ::getuid() + 4242;
    // Without any folders there are no entries, so a name can come from nothing but the program
    // itself.
    ProcWorkspace workspace(english, DesktopFolders(QStringList(), {}, {}), system);
    for (qsizetype i = 0; i < pids.size(); ++i) {
        const auto app = drawingSoon(workspace, pids[i]);
        ASSERT_TRUE(app) << cases[i].what;
        // /bin/sh is usually a link, often to dash, and /bin may be one too. A process shows the
        // file it really runs, so the expected path is resolved in the same way.
        const QFileInfo program(QFileInfo(cases[i].shell).canonicalFilePath());
        EXPECT_EQ(app->bundleIdentifier, program.filePath()) << cases[i].what;
        EXPECT_EQ(app->localizedName, program.fileName()) << cases[i].what;
    }
    const QList<RunningApp> apps = workspace.runningApplications();
    EXPECT_FALSE(
        std::any_of(apps.cbegin(), apps.cend(), [&](const RunningApp &app) { return app.pid == shell->processId(); }));
    for (qsizetype i = 0; i < pids.size(); ++i)
        EXPECT_TRUE(closedInAllowListMode(workspace, apps, pids[i])) << cases[i].what;
    EXPECT_EQ(shell->state(), QProcess::Running);
}

// A desktop component or an allowed app runs as what its program is only
// while it runs the system's code: with a game preloaded, or loaded from a
// file the child may change (as it starts, or later, before its window
// opens), it is a program of the child's, closed in allow-list mode like any
// program that draws. Without, both are left alone.
TEST_F(ProcWorkspaceTest, AGameLoadedIntoASystemProgramIsClosedInAllowListMode)
{
    const XDisplay display;
    if (!display.isValid())
        GTEST_SKIP() << "Xvfb did not start";
    const QString component = inRoot(QStringLiteral("/usr/bin/dunst"));
    const QString allowed = inRoot(QStringLiteral("/usr/bin/allowed-app"));
    for (const QString &copy : {component, allowed})
        ASSERT_TRUE(QFile::copy(m_app, copy));
    writeEntry(QStringLiteral("org.example.Allowed"), QStringLiteral("Name=Allowed\n"),
               QStringLiteral("/usr/bin/allowed-app"));
    // The child's copy of the game, a file everyone may change.
    const QString childsGame = inRoot(QStringLiteral("/home/kid/game.so"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(childsGame).path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DISPLAY_GAME), childsGame));
    // Everyone may write the file, which is what makes it the child's: as far as the workspace can
    // tell, its owner is not the computer's user.
    ASSERT_EQ(::chmod(QFile::encodeName(childsGame).constData(), 0666), 0);
    QProcessEnvironment preloaded = QProcessEnvironment::systemEnvironment();
    preloaded.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DISPLAY_GAME));
    preloaded.insert(QStringLiteral("DISPLAY_GAME_SOCKET"), display.socketPath());
    // The sanitizers' runtime of a test build otherwise insists on coming first.
    preloaded.insert(QStringLiteral("ASAN_OPTIONS"),
                     qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    const QStringList connecting{QStringLiteral("--connect"), display.socketPath()};
    // The library is loaded from the child's file first and the normal connection follows, so the
    // program draws just as the harmless rows do.
    const QStringList loading = QStringList{QStringLiteral("--load"), childsGame} + connecting;
    struct Case
    {
        const char *what;
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
        // Both outcomes are in the table, because a rule that closed any drawing component would
        // pass the first rows and break the desktop.
        bool closed;
    };
    const Case cases[] = {
        {"preloaded into a component", component, {}, preloaded, true},
        {"preloaded into the allowed app", allowed, {}, preloaded, true},
        {"loaded by a component from the child's file", component, loading, {}, true},
        {"loaded by a component before its window",
         component,
         loading + QStringList{QStringLiteral("--late")},
         {},
         true},
        {"the component alone", component, connecting, {}, false},
        {"the allowed app alone", allowed, connecting, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess *process = startProgram(c.program, c.arguments, c.environment);
        const qint64 pid = process->processId();
        ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
        if (c.arguments.contains(QStringLiteral("--late"))) {
            // Looks at the process before its window opens, so that what this look learned is
            // already stored when the signal comes. The later listing must not rely on an outdated
            // view of the code it has loaded.
            workspace.runningApplications();
            ::kill(pid_t(pid), SIGUSR2);
        }
        // Waits until the connection stands. Without this, the rows that expect false could pass
        // simply because the program had not drawn yet.
        ASSERT_TRUE(connectedSoon(pid));
        EXPECT_EQ(closedInAllowListMode(workspace, workspace.runningApplications(), pid), c.closed);
        if (!c.closed) {
            // Not being asked to quit is one thing; the check makes sure that the process was not
            // ended in some other way.
            EXPECT_EQ(process->state(), QProcess::Running);
        }
    }
}

// A copy of a limited program that its user may run but not read: the kernel
// then hides its program, open files and environment from the user's other
// processes, and shows only its short name, control group and command line.
TEST_F(ProcWorkspaceTest, AnExecuteOnlyCopyOfALimitedProgramIsClosedOnABlockList)
{
    const QString copy = inRoot(QStringLiteral("/home/kid/firefox/firefox"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(m_app, copy));
    // Execute for all, read for none. The kernel treats such a process as not dumpable and guards
    // its /proc files, which is the state this test is about.
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0111), 0);
    auto *firefox = new QProcess;
    m_processes.append(firefox);
    // The child gives up its capabilities before running the copy; with root's rights the missing
    // read permission would mean nothing. startProgram offers no such hook, so the process is set
    // up by hand.
    firefox->setChildProcessModifier(withoutCapabilities);
    firefox->start(copy);
    ASSERT_TRUE(firefox->waitForReadyRead(10000));

    const ScopedWithoutPtraceCapability asTheUser;
    // Checks the premise: if the program link could still be read, the app would be found in the
    // ordinary way and the test would prove nothing.
    ASSERT_TRUE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(firefox->processId())).isEmpty());
    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    const auto limited
        = blockedListing(workspace.runningApplications(), firefox->processId(), QStringLiteral("org.mozilla.firefox"));
    ASSERT_TRUE(limited);
    ASSERT_TRUE(workspace.requestQuit(*limited));
    EXPECT_TRUE(waitForExit(firefox));
}

// The first process of a PID namespace gets no signal it has no handler for
// but the kill: a game run that way is killed at once, well inside the
// grace, whether or not it keeps a process of its own beside it. One that
// handles the polite quit gets it.
TEST_F(ProcWorkspaceTest, ANamespaceInitIsKilledWithoutWaitingForTheGrace)
{
    if (!unshareWorks())
        GTEST_SKIP() << "no user namespaces here";
    const XDisplay display;
    if (!display.isValid())
        GTEST_SKIP() << "Xvfb did not start";
    struct Case
    {
        const char *what;
        QString script;
    };
    // exec matters in both scripts: the game takes the shell's place and with it pid 1 of the
    // namespace. In the second, sleep stays behind as another process of the same namespace, so
    // the game is not alone there.
    const Case cases[] = {
        {"alone", QStringLiteral("exec \"$0\" --connect \"$1\"")},
        {"with a child in the background", QStringLiteral("sleep 1000 & exec \"$0\" --connect \"$1\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess *unshare = startProgram(QStringLiteral("unshare"),
                                         {QStringLiteral("-rpf"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                          c.script, stranger(), display.socketPath()});
        // unshare forks once, and that child is the first process of the new namespace. Its pid is
        // read from outside, where it has an ordinary number and is not 1.
        const QList<qint64> games = childrenOf(unshare->processId());
        ASSERT_EQ(games.size(), 1);
        ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
        const auto game = drawingSoon(workspace, games[0]);
        ASSERT_TRUE(game);
        const auto process = workspace.requestQuit(*game);
        ASSERT_TRUE(process);
        // Two seconds and no forceTerminate: the kill has to come from requestQuit itself. The
        // polite signal alone would be dropped by the kernel, as this process has no handler for
        // it.
        EXPECT_TRUE(endsSoon(games[0], 2000));
        EXPECT_TRUE(waitForExit(unshare));
    }

    const QString note = inRoot(QStringLiteral("/note"));
    QProcess *handling = startProgram(QStringLiteral("unshare"),
                                      {QStringLiteral("-rpf"), stranger(), QStringLiteral("--note-term"), note,
                                       QStringLiteral("--connect"), display.socketPath()});
    const QList<qint64> inits = childrenOf(handling->processId());
    ASSERT_EQ(inits.size(), 1);
    ProcWorkspace workspace(english, QStringList{m_dataDir}, host());
    const auto game = drawingSoon(workspace, inits[0]);
    ASSERT_TRUE(game);
    const auto process = workspace.requestQuit(*game);
    ASSERT_TRUE(process);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The handler writes the note, so its content shows that the request was delivered and
            // that the process was not killed at once.
            QFile file(note);
            return file.open(QIODevice::ReadOnly) && file.readAll() == "term\n";
        },
        10000));
    // Still running after its note, so it is given its time like any other app, and only the
    // forced quit ends it.
    EXPECT_FALSE(process->hasTerminated());
    process->forceTerminate();
    EXPECT_TRUE(waitForExit(handling));
}

// A shortcut of the child's that runs a script with the system's Python
// claims the process that runs that script (named from its folder or from
// the root), never every Python program.
TEST_F(ProcWorkspaceTest, AnInterpreterEntryClaimsOnlyTheProcessOfItsScript)
{
    const QString python = QStringLiteral("/usr/bin/python3.11");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "no Python 3.11";
    const QTemporaryDir home;
    // The shortcut's "~" stands for this folder. The variable is set for the length of the test,
    // and the processes started below inherit it.
    const ScopedEnvironmentVariable homeFolder("HOME", QFile::encodeName(home.path()));
    writeFile(home.filePath(QStringLiteral("games/spacegame.py")), waitingScript);
    writeFile(home.filePath(QStringLiteral("homework.py")), waitingScript);
    const QString userData = home.filePath(QStringLiteral(".local/share"));
    writeFile(userData + QStringLiteral("/applications/spacegame.desktop"),
              "[Desktop Entry]\nType=Application\nName=Space Game\nExec=python3.11 ~/games/spacegame.py\n");
    // The game is started from its own folder by a bare file name, so its command line does not
    // contain the path from the shortcut. The two can only be matched by joining the name with the
    // process's working folder.
    QProcess *game = startProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("cd \"$0\"/games && exec \"$1\" spacegame.py"), home.path(), python});
    QProcess *homework = startProgram(python, {home.filePath(QStringLiteral("homework.py"))});

    ProcHost system;
    system.user = ::getuid() + 4242;
    ProcWorkspace workspace(english, DesktopFolders(QStringList(), {userData}), system);
    const QList<RunningApp> apps = workspace.runningApplications();
    // Both processes run the same Python; if the entry claimed its program alone, blocking the
    // game would close the homework as well.
    EXPECT_FALSE(blockedListing(apps, homework->processId(), QStringLiteral("spacegame")));
    const auto spacegame = blockedListing(apps, game->processId(), QStringLiteral("spacegame"));
    ASSERT_TRUE(spacegame);
    EXPECT_EQ(spacegame->localizedName, QStringLiteral("Space Game"));
    ASSERT_TRUE(workspace.requestQuit(*spacegame));
    EXPECT_TRUE(waitForExit(game));
    EXPECT_EQ(homework->state(), QProcess::Running);
}

// Debian 12's real layouts: what each process is listed as (identifier,
// regular), in the order listed.
TEST(ProcWorkspace, IdentifiesAppsByWhatTheirProgramIs)
{
    using Listing = QList<QPair<QString, bool>>;
    struct Case
    {
        const char *what;
        const char *program;
        QString cgroup;
        // Whether the process holds a socket that the fake display counts as a client.
        bool drawing;
        Listing listed;
        // The row of Steam's game gives 5014, the pid of the row before it: pids start at 5001 and
        // Steam is the fourteenth row. A row inserted above would shift the pids, and this number
        // has to be changed with them.
        qint64 parent = 1;
        // The rows give the length along with the text, since the words are separated by zero
        // bytes and a plain conversion would stop at the first: "python3", "homework.py" and their
        // two zeros make 20.
        QByteArray commandLine = {};
    };
    const QString apps = userManager + QStringLiteral("/app.slice/");
    const QString terminalTab
        = apps + QStringLiteral("app-org.gnome.Terminal.slice/vte-spawn-0f3c6b1e-a4d2-4d6b-9f2e-1c0b5d7e8a90.scope");
    const QString firefox = QStringLiteral("org.mozilla.firefox");
    // Shared by Steam and the game it starts. The unit names Steam, yet the game is expected under
    // its own path only, so a unit's name does not pass to each process inside it.
    const QString steamUnit = apps + QStringLiteral("app-gnome-steam-2501.scope");
    // Order and flag both count. An id claimed by a unit or a user's entry, without the program to
    // back it, is expected as non-regular: enough for a block list to match. The regular listing
    // is what allow-list mode judges, and for a program of the child's own it carries the path. So
    // the Xonotic row gives the Calculator's id as false and its own path as true.
    const Case cases[] = {
        {"GNOME dash",
         "/usr/lib/firefox-esr/firefox-esr",
         apps + QStringLiteral("app-gnome-firefox\\x2desr-2101.scope"),
         true,
         {{firefox, true}}},
        {"GNOME dash",
         "/usr/bin/gnome-calculator",
         apps + QStringLiteral("app-gnome-org.gnome.Calculator-2201.scope"),
         true,
         {{QStringLiteral("org.gnome.Calculator"), true}}},
        {"GNOME Terminal",
         "/usr/libexec/gnome-terminal-server",
         apps + QStringLiteral("app-org.gnome.Terminal.slice/gnome-terminal-server.service"),
         true,
         {{QStringLiteral("org.gnome.Terminal"), true}}},
        {"shell in a terminal tab", "/usr/bin/bash", terminalTab, false, {}},
        {"terminal launch", "/usr/lib/firefox-esr/firefox-esr", terminalTab, true, {{firefox, true}}},
        {"vim", "/usr/bin/vim.basic", terminalTab, false, {{QStringLiteral("vim"), false}}},
        {"flatpak update", "/usr/bin/flatpak", terminalTab, false, {}},
        {"Plasma",
         "/usr/bin/konsole",
         apps + QStringLiteral("app-org.kde.konsole@7c1a5e0b2a9d4bd8.service"),
         true,
         {{QStringLiteral("org.kde.konsole"), true}}},
        {"Flatpak",
         "/app/discord/Discord",
         apps + QStringLiteral("app-flatpak-com.discordapp.Discord-3721.scope"),
         true,
         {{QStringLiteral("com.hnc.Discord"), true}}},
        {"user entry claiming a system program",
         "/usr/lib/firefox-esr/firefox-esr",
         apps + QStringLiteral("app-gnome-homework-2301.scope"),
         true,
         {{firefox, true}, {QStringLiteral("homework"), false}}},
        {"scope named after another app",
         "/usr/games/supertuxkart",
         apps + QStringLiteral("app-gnome-org.gnome.Calculator-99.scope"),
         true,
         {{QStringLiteral("supertuxkart"), true}, {QStringLiteral("org.gnome.Calculator"), false}}},
        {"scope named after another app",
         "/home/kid/Games/xonotic/xonotic-linux64-sdl",
         apps + QStringLiteral("app-gnome-org.gnome.Calculator-98.scope"),
         true,
         {{QStringLiteral("org.gnome.Calculator"), false},
          {QStringLiteral("/home/kid/Games/xonotic/xonotic-linux64-sdl"), true}}},
        {"Chrome, which no entry runs",
         "/opt/google/chrome/chrome",
         apps + QStringLiteral("app-gnome-google\\x2dchrome-2401.scope"),
         true,
         {{QStringLiteral("com.google.Chrome"), true}}},
        {"Steam with game shortcuts",
         "/home/kid/.local/share/Steam/ubuntu12_32/steam",
         steamUnit,
         true,
         {{QStringLiteral("com.valvesoftware.steam"), false},
          {QStringLiteral("/home/kid/.local/share/Steam/ubuntu12_32/steam"), true}}},
        {"Steam's game",
         "/home/kid/.local/share/Steam/steamapps/common/Portal 2/portal2_linux",
         steamUnit,
         true,
         {{QStringLiteral("/home/kid/.local/share/Steam/steamapps/common/Portal 2/portal2_linux"), true}},
         5014},
        {"tarball browser",
         "/home/kid/firefox/firefox",
         terminalTab,
         true,
         {{firefox, false}, {QStringLiteral("/home/kid/firefox/firefox"), true}}},
        {"AppImage",
         "/tmp/.mount_SuperTgd81k/usr/bin/supertux2",
         terminalTab,
         true,
         {{QStringLiteral("/tmp/.mount_SuperTgd81k/usr/bin/supertux2"), true}}},
        {"game copied under an allowed program's name",
         "/home/kid/.local/bin/gnome-calculator",
         apps + QStringLiteral("app-gnome-org.gnome.Calculator-2601.scope"),
         true,
         {{QStringLiteral("org.gnome.Calculator"), false},
          {QStringLiteral("/home/kid/.local/bin/gnome-calculator"), true}}},
        {"XDG_DATA_DIRS pointing elsewhere",
         "/usr/lib/firefox-esr/firefox-esr",
         apps + QStringLiteral("app-gnome-firefox\\x2desr-2701.scope"),
         true,
         {{firefox, true}}},
        {"program of the user's own before it draws",
         "/home/kid/Games/xonotic/xonotic-linux64-sdl",
         terminalTab,
         false,
         {}},
        {"system program without an entry",
         "/usr/bin/perl",
         terminalTab,
         true,
         {{QStringLiteral("/usr/bin/perl"), true}}},
        // Interpreters and runtimes: a program they run is an app of its own
        // once it draws, whatever their entries say; the shortcut it was
        // started from names it.
        {"Python script in a terminal",
         "/usr/bin/python3.11",
         terminalTab,
         false,
         {{QStringLiteral("python3.11"), false}},
         1,
         QByteArray("python3\0homework.py\0", 20)},
        {"Python game in a terminal",
         "/usr/bin/python3.11",
         terminalTab,
         true,
         {{QStringLiteral("python3.11"), false},
          {QStringLiteral("blaster"), false},
          {QStringLiteral("/usr/bin/python3.11"), true}},
         1,
         QByteArray("python3\0-u\0/home/kid/Games/blaster/main.py\0", 43)},
        {"Python game from its shortcut",
         "/usr/bin/python3.11",
         apps + QStringLiteral("app-gnome-blaster-4001.scope"),
         true,
         {{QStringLiteral("blaster"), false},
          {QStringLiteral("python3.11"), false},
          {QStringLiteral("/usr/bin/python3.11"), true}}},
        {"LÖVE game opened from the file manager",
         "/usr/bin/love",
         apps + QStringLiteral("app-gnome-love-4101.scope"),
         true,
         {{QStringLiteral("love"), false}, {QStringLiteral("/usr/bin/love"), true}}},
        {"Godot game from its shortcut",
         "/usr/bin/godot3",
         apps + QStringLiteral("app-gnome-spacegodot-4201.scope"),
         true,
         {{QStringLiteral("godot3"), true}, {QStringLiteral("spacegodot"), false}}},
        {"Java game from its shortcut",
         "/usr/lib/jvm/java-17-openjdk-amd64/bin/java",
         apps + QStringLiteral("app-gnome-blockgame-4301.scope"),
         true,
         {{QStringLiteral("blockgame"), false}, {QStringLiteral("/usr/lib/jvm/java-17-openjdk-amd64/bin/java"), true}}},
        {"Node.js", "/usr/bin/node", terminalTab, true, {{QStringLiteral("/usr/bin/node"), true}}},
        {"Windows game from the shortcut Wine made",
         "/usr/lib/wine/wine64",
         apps + QStringLiteral("app-gnome-wine\\x2dPrograms\\x2dSpaceGame-4401.scope"),
         true,
         {{QStringLiteral("wine-Programs-SpaceGame"), false}, {QStringLiteral("/usr/lib/wine/wine64"), true}}},
        {"Mono", "/usr/bin/mono", terminalTab, true, {{QStringLiteral("/usr/bin/mono"), true}}},
        {"autostarted helper",
         "/usr/libexec/evolution-data-server/evolution-alarm-notify",
         apps + QStringLiteral("app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-1890.scope"),
         true,
         {{QStringLiteral("org.gnome.Evolution-alarm-notify"), false}}},
        {"display server",
         "/usr/bin/Xwayland",
         userManager + QStringLiteral("/session.slice/org.gnome.Shell@wayland.service"),
         true,
         {}},
    };

    const DebianComputer computer;
    ProcFixture fixture;
    QSet<quint64> clients;
    qint64 pid = 5000;
    for (const Case &c : cases) {
        ++pid;
        fixture.addFake(pid, "p", 100, computer.path(QString::fromUtf8(c.program)), c.cgroup, c.parent);
        fixture.setCommandLine(pid, c.commandLine);
        // Every process holds a socket that has nothing to do with the display, and a drawing one
        // a second, which is also in the client set: pid 5001 has 45001 and, as it draws, 75001.
        // Having a socket must not be taken for drawing.
        fixture.addSocket(pid, 40000 + pid);
        if (c.drawing) {
            fixture.addSocket(pid, 70000 + pid);
            clients.insert(70000 + pid);
        }
    }
    const QString home = computer.path(QStringLiteral("/home/kid/.local/share"));
    const QString elsewhere = computer.path(QStringLiteral("/home/kid/.xdg"));
    // Kept so that the changes last just for the call to standard(), which reads the variables;
    // later tests in the same program use the environment too.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(elsewhere));
    const DesktopFolders folders = DesktopFolders::standard(computer.root());
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_DATA_DIRS", dataDirs);
    // The system folders come from fixed places under the root, even though XDG_DATA_DIRS names
    // something else. A child who sets the variable thus cannot push the real entries aside.
    EXPECT_EQ(folders.system.first(), computer.path(QStringLiteral("/usr/local/share")));
    // The folder from the variable is still read, but as one of the user's, so its entries have no
    // more weight than the child's own.
    EXPECT_TRUE(folders.user.contains(elsewhere));

    const ProcWorkspace workspace(english, folders, hostOf(fixture, computer.root(), [&] { return clients; }));
    const QList<RunningApp> running = workspace.runningApplications();
    pid = 5000;
    for (const Case &c : cases) {
        ++pid;
        // Collected in the order of the listing, so the comparison below also fails when the right
        // entries come in the wrong order.
        Listing listed;
        for (const RunningApp &app : running) {
            if (app.pid == pid)
                listed.append({app.bundleIdentifier.value_or(QString()), app.regular});
        }
        EXPECT_EQ(listed, c.listed) << c.what << ": " << c.program;
    }
}

TEST(ProcWorkspace, AProgramOfTheUsersOwnIsAnAppOnceItConnectsToTheDisplay)
{
    const DebianComputer computer;
    ProcFixture fixture;
    const QString game = QStringLiteral("/home/kid/Games/xonotic/xonotic-linux64-sdl");
    fixture.addFake(6001, "xonotic", 100, computer.path(game),
                    userManager + QStringLiteral("/app.slice/app-org.gnome.Terminal.slice/vte-spawn-1.scope"));
    fixture.addSocket(6001, 41);
    // Socket 7 is a client that no process holds yet. It keeps the set from being empty, and the
    // game gets hold of it later without the set changing.
    QSet<quint64> clients{7};
    int looks = 0;
    // Counts how often the display is asked. No entries are given, so the game can be found by its
    // drawing alone.
    const ProcWorkspace workspace(english, DesktopFolders(QStringList(), {}, {}), hostOf(fixture, computer.root(), [&] {
                                      ++looks;
                                      return clients;
                                  }));
    EXPECT_TRUE(workspace.runningApplications().isEmpty());
    // Its sockets are read again only once the display gains a client: the
    // client handed to it here stays unseen until then.
    fixture.addSocket(6001, 7);
    // Neither a quick nor a full look sees the handed-over socket, because the set of clients is
    // still {7}.
    EXPECT_TRUE(workspace.runningApplicationsQuickly().isEmpty());
    EXPECT_TRUE(workspace.runningApplications().isEmpty());
    // Opening its window.
    fixture.addSocket(6001, 42);
    // A new inode in the set is the sign that some process has connected, and it makes the waiting
    // processes' sockets worth reading again.
    clients.insert(42);
    const QList<RunningApp> apps = workspace.runningApplicationsQuickly();
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].bundleIdentifier, game);
    EXPECT_EQ(apps[0].localizedName, QStringLiteral("xonotic-linux64-sdl"));
    EXPECT_TRUE(apps[0].regular);
    // Nothing waits to be seen drawing any more.
    EXPECT_EQ(workspace.runningApplications().size(), 1);
    // The looks are full, quick, full and quick, one question each; the fifth, a full one, adds
    // none because no process is left whose drawing is still open.
    EXPECT_EQ(looks, 4);
}

// `exec game` in a terminal: the shell's process runs the game under the
// shell's short name. The light rescans check an old process's program only
// in its turn, but a process that became a game is identified again as soon
// as the game connects to the display.
TEST(ProcWorkspace, AShellThatBecomesAGameIsFoundWhenTheGameConnects)
{
    const DebianComputer computer;
    ProcFixture fixture;
    const QString game = QStringLiteral("/home/kid/Games/xonotic/xonotic-linux64-sdl");
    const QString terminal = userManager + QStringLiteral("/app.slice/app-org.gnome.Terminal.slice/vte-spawn-1.scope");
    fixture.addFake(6002, "bash", 100, computer.path(QStringLiteral("/usr/bin/bash")), terminal);
    fixture.addSocket(6002, 41);
    QSet<quint64> clients{7};
    const ProcWorkspace workspace(english, DesktopFolders(QStringList(), {}, {}),
                                  hostOf(fixture, computer.root(), [&] { return clients; }));
    EXPECT_TRUE(workspace.runningApplications().isEmpty());

    // Added again with the same start time and name, so just the program link differs. Its fd
    // folder is kept, so socket 42 comes on top of 41.
    fixture.addFake(6002, "bash", 100, computer.path(game), terminal);
    fixture.addSocket(6002, 42);
    // The game runs but has not connected, and the old process's turn for a program check has not
    // come: nothing is listed yet.
    EXPECT_TRUE(workspace.runningApplicationsQuickly().isEmpty());
    clients.insert(42);
    // The very next look after the connection must find it. Waiting for its turn among the program
    // checks could take up to sixteen looks.
    const QList<RunningApp> apps = workspace.runningApplicationsQuickly();
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].bundleIdentifier, game);
    EXPECT_TRUE(apps[0].regular);
}

// A process of the user's whose program and connections the kernel does not
// show may be drawing: it is never left out.
TEST(ProcWorkspace, AProcessThatCannotBeExaminedCountsAsDrawing)
{
    ProcFixture fixture;
    fixture.addFake(6101, "mystery", 100, QStringLiteral("/nonexistent"),
                    userManager + QStringLiteral("/app.slice/app-org.gnome.Terminal.slice/vte-spawn-2.scope"));
    // add() cannot make a process without a program, so the link is removed afterwards. No socket
    // was added either, so there is no fd folder, and neither question can be answered for this
    // process.
    ASSERT_TRUE(QFile::remove(fixture.procRoot() + QStringLiteral("/6101/exe")));
    const ProcWorkspace workspace(english, DesktopFolders(QStringList(), {}, {}),
                                  hostOf(fixture, QStringLiteral("/"), [] { return QSet<quint64>{7}; }));
    const QList<RunningApp> apps = workspace.runningApplications();
    ASSERT_EQ(apps.size(), 1);
    // The short name is all that is left. The brackets keep it apart from a real id, so a process
    // cannot get an app's identifier by taking its name.
    EXPECT_EQ(apps[0].bundleIdentifier, QStringLiteral("[mystery]"));
    EXPECT_EQ(apps[0].localizedName, QStringLiteral("mystery"));
    EXPECT_TRUE(apps[0].regular);
}

namespace {

// The inode of a socket of this process.
quint64 socketInode(qintptr descriptor)
{
    // The link reads "socket:[12345]", and Qt may put the folder in front of it. What follows the
    // bracket, less the closing one, is the number: "12345]" becomes 12345. A descriptor without a
    // link gives 0, which the tests treat as "no socket".
    const QString link = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(descriptor));
    return QFileInfo(link).fileName().isEmpty()
        ? quint64(0)
        : QStringView(link).mid(link.indexOf(QLatin1Char('[')) + 1).chopped(1).toULongLong();
}

} // namespace

TEST(DisplayClients, TheClientsOfADisplayServerAreItsAcceptedConnections)
{
    using namespace Platform::DisplayClients;
    QTemporaryDir folder;
    QLocalServer display;
    QLocalServer other;
    ASSERT_TRUE(display.listen(folder.filePath(QStringLiteral("wayland-0"))));
    // Another server in the same folder, whose clients do not draw. Telling the two apart is left
    // to the socket's name.
    ASSERT_TRUE(other.listen(folder.filePath(QStringLiteral("pipewire-0"))));
    // Returns the inode of the client's end, which is the one a drawing process holds. The server
    // has to take the connection as well, since only accepted connections are counted.
    const auto connect = [](QLocalServer &server, QLocalSocket &client) {
        client.connectToServer(server.fullServerName());
        EXPECT_TRUE(client.waitForConnected(5000));
        EXPECT_TRUE(server.waitForNewConnection(5000));
        return socketInode(client.socketDescriptor());
    };
    QLocalSocket drawing;
    QLocalSocket playing;
    const quint64 drawingSocket = connect(display, drawing);
    const quint64 playingSocket = connect(other, playing);
    ASSERT_NE(drawingSocket, 0u);

    const QSet<quint64> clients = Watcher({folder.path()}).clientSockets();
    EXPECT_TRUE(clients.contains(drawingSocket));
    EXPECT_FALSE(clients.contains(playingSocket));
    EXPECT_TRUE(Watcher({QStringLiteral("/nonexistent")}).clientSockets().isEmpty());
    // What the process holds is a separate question from what the display knows: both sockets
    // belong to this process, and only comparing the two sets shows which of them draws.
    const auto held = socketsOf(QStringLiteral("/proc/%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->contains(drawingSocket));
    EXPECT_TRUE(held->contains(playingSocket));
    // There is no process 0 in /proc. The empty optional tells "cannot be read" from a process
    // that simply has no sockets.
    EXPECT_FALSE(socketsOf(QStringLiteral("/proc/0")));

    // A Wayland socket of another name is the one the session names in
    // WAYLAND_DISPLAY, in the runtime folder or by its path.
    QLocalServer session;
    ASSERT_TRUE(session.listen(folder.filePath(QStringLiteral("plasma-session"))));
    QLocalSocket sessionClient;
    const quint64 sessionSocket = connect(session, sessionClient);
    EXPECT_FALSE(clients.contains(sessionSocket));
    const ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    // WAYLAND_DISPLAY may hold a bare name, which is looked up in XDG_RUNTIME_DIR, or a full path.
    // Each form is set for one round of the loop and undone after it.
    for (const QByteArray &name : {QByteArray("plasma-session"), QFile::encodeName(session.fullServerName())}) {
        const ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", name);
        EXPECT_TRUE(Watcher(standardFolders()).clientSockets().contains(sessionSocket)) << name.constData();
    }
}

// A desktop with many connections answers a look in several replies, taken
// from the kernel two at a time: every client is found, look after look.
TEST(DisplayClients, ADisplayWithManyClientsIsReadWholeLookAfterLook)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("wayland-0")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed, so the copied path ends in a zero byte as long as it is shorter
    // than sun_path. A very long temporary folder would not fit.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    std::vector<int> descriptors;
    const auto closeAll = qScopeGuard([&] {
        for (const int descriptor : descriptors)
            ::close(descriptor);
    });
    // Plain sockets are used instead of Qt's, so that hundreds of them can be opened without an
    // object or events for each. Every descriptor goes into the vector, from which the guard
    // closes it.
    const auto open = [&descriptors] {
        descriptors.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        return descriptors.back();
    };
    const int display = open();
    ASSERT_EQ(::bind(display, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    // A queue of one is enough, because each connection below is accepted before the next is made.
    ASSERT_EQ(::listen(display, 1), 0);
    // Each connection is two sockets in the dump: enough for three replies.
    constexpr int connections = 300;
    QSet<quint64> expected;
    for (int i = 0; i < connections; ++i) {
        const int client = open();
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        // The accepted end is kept open: if it were closed, the connection would be gone and the
        // client would no longer count.
        descriptors.push_back(::accept4(display, nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(descriptors.back(), 0);
        // Only the client's inode is expected. The server's ends appear in the same dump, and
        // reporting them too would double the set to 600.
        expected.insert(socketInode(client));
    }

    // One watcher for all three looks: a reply left unread by one look would turn up in the next,
    // and the exact comparison of the sets would show it.
    Platform::DisplayClients::Watcher watcher({folder.path()});
    for (int look = 1; look <= 3; ++look)
        EXPECT_EQ(watcher.clientSockets(), expected) << "look " << look;
}

// The listening TCP sockets are not asked on every look: an X display that
// starts listening on TCP after the first look is still found within 16.
TEST(DisplayClients, ADisplayThatListensOnTcpLaterIsFoundWithinSixteenLooks)
{
    QTcpServer tcp;
    quint16 port = 0;
    // Ports 6100 to 6199 stand for the displays 100 to 199, high enough to stay clear of real ones
    // in most sessions. Listening is the way to find out which port is free.
    for (quint16 candidate = 6100; candidate < 6200 && port == 0; ++candidate) {
        if (tcp.listen(QHostAddress::LocalHost, candidate))
            port = candidate;
    }
    ASSERT_NE(port, 0);
    // Closed again at once, so that the first look finds no TCP listener; only the number is kept.
    tcp.close();
    QTemporaryDir folder;
    QLocalServer display;
    // The Unix socket gives the display its number: for port 6100 it is named X100. Through this
    // name the watcher can know which TCP port belongs to the display.
    ASSERT_TRUE(display.listen(folder.filePath(QStringLiteral("X%1").arg(port - 6000))));
    Platform::DisplayClients::Watcher watcher({folder.path()});
    // The look that finds the TCP side silent. Whatever the watcher remembers from it must not
    // last for good.
    EXPECT_TRUE(watcher.clientSockets().isEmpty());

    ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost, port));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(tcp.waitForNewConnection(5000));
    const quint64 inode = socketInode(client.socketDescriptor());
    ASSERT_NE(inode, 0u);
    bool found = false;
    // Sixteen tries, matching the promised interval. The client stays connected all the while, so
    // a miss in the first looks is allowed and one in all of them is not.
    for (int look = 0; look < 16 && !found; ++look)
        found = watcher.clientSockets().contains(inode);
    EXPECT_TRUE(found);
}
