#include "Platform/linux/desktopentries.h"
#include "Platform/linux/pidfdgroup.h"
#include "Platform/linux/procworkspace.h"
#include "Platform/linux/proctable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Platform::DesktopEntries;
using Platform::ProcTable;
using Platform::ProcWorkspace;
using Platform::RunningApp;

TEST(DesktopEntries, ApplicationIdOfSystemdUnits)
{
    struct Case { const char *unit; std::optional<QString> id; };
    const Case cases[] = {
        {"app-gnome-org.gnome.Calculator-4821.scope", QStringLiteral("org.gnome.Calculator")},
        {"app-flatpak-com.valvesoftware.Steam-12345.scope", QStringLiteral("com.valvesoftware.Steam")},
        {"app-org.kde.dolphin@a1b2c3.service", QStringLiteral("org.kde.dolphin")},
        {"app-gnome-google\\x2dchrome-99.scope", QStringLiteral("google-chrome")},
        {"app-firefox.service", QStringLiteral("firefox")},
        {"app-gnome-org.example.Tray@autostart.service", QStringLiteral("org.example.Tray")},
        {"session-2.scope", std::nullopt},
        {"app.slice", std::nullopt},
        {"app--1.scope", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopEntries::desktopIdOfUnit(QString::fromLatin1(c.unit)), c.id) << c.unit;
}

TEST(DesktopEntries, WellKnownAppsUseTheIdentifiersOfTheFamilyLists)
{
    struct Case { const char *linuxId; const char *identifier; };
    const Case cases[] = {
        {"google-chrome", "com.google.Chrome"}, {"com.google.Chrome", "com.google.Chrome"},
        {"firefox", "org.mozilla.firefox"}, {"microsoft-edge", "com.microsoft.edgemac"},
        {"com.valvesoftware.Steam", "com.valvesoftware.steam"}, {"com.discordapp.Discord", "com.hnc.Discord"},
        {"org.videolan.VLC", "org.videolan.vlc"}, {"com.mojang.Minecraft", "com.mojang.minecraftlauncher"},
        {"org.gnome.Calculator", "org.gnome.Calculator"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopEntries::identifierFor(QString::fromLatin1(c.linuxId)), QString::fromLatin1(c.identifier));
    for (const char *component : {"gnome-shell", "plasmashell", "xdg-desktop-portal-gtk", "gnome-control-center",
                                  "polkit-gnome-authentication-agent-1", "xfce4-notifyd", "light-locker",
                                  "ibus-daemon", "ibus-x11", "org.freedesktop.IBus.Panel.Extension.Gtk3", "fcitx5",
                                  "org.fcitx.Fcitx5", "at-spi-bus-launcher", "at-spi2-registryd", "kaccess",
                                  "gnome-keyring-daemon", "kwalletd6", "ksecretd", "xdg-document-portal",
                                  "xdg-permission-store"})
        EXPECT_TRUE(DesktopEntries::isDesktopComponent(QString::fromLatin1(component))) << component;
    EXPECT_FALSE(DesktopEntries::isDesktopComponent(QStringLiteral("org.gnome.Nautilus")));
}

TEST(DesktopEntries, NamesFollowTheLocaleMatchingRules)
{
    Platform::DesktopApp app;
    app.name = QStringLiteral("Paint");
    app.localizedNames = {{QStringLiteral("vi"), QStringLiteral("Vẽ")},
                          {QStringLiteral("pt_BR"), QStringLiteral("Pintura")},
                          {QStringLiteral("pt"), QStringLiteral("Pintar")},
                          {QStringLiteral("sr@latin"), QStringLiteral("Crtanje")},
                          {QStringLiteral("sr_RS@latin"), QStringLiteral("Crtež")}};
    struct Case { const char *locale; const char *name; };
    const Case cases[] = {
        {"vi_VN", "Vẽ"}, {"vi", "Vẽ"}, {"pt_BR", "Pintura"}, {"pt_PT", "Pintar"}, {"pt_BR.UTF-8", "Pintura"},
        {"sr_RS@latin", "Crtež"}, {"sr_ME@latin", "Crtanje"}, {"en_US", "Paint"}, {"zh_TW", "Paint"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app.nameFor(QString::fromUtf8(c.locale)), QString::fromUtf8(c.name)) << c.locale;
    EXPECT_EQ(DesktopEntries::localeOf(DesktopLang::vi), QStringLiteral("vi_VN"));
    EXPECT_EQ(DesktopEntries::localeOf(DesktopLang::zhHant), QStringLiteral("zh_TW"));
}

namespace {
const ProcWorkspace::Language english = [] { return DesktopLang(DesktopLang::en); };

// Whether the process ends within ten seconds (a process already gone has).
bool endsSoon(qint64 pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return true;
    pollfd entry{fd, POLLIN, 0};
    const bool ended = ::poll(&entry, 1, 10000) > 0;
    ::close(fd);
    return ended;
}

// A /proc and cgroup tree in a temporary folder, for the units a test cannot
// create: real processes can be shown in any unit, running any program.
class ProcFixture
{
public:
    QString procRoot() const { return m_root.filePath(QStringLiteral("proc")); }
    QString cgroupRoot() const { return m_root.filePath(QStringLiteral("cgroup")); }

    // A real process, with its own status, shown running `program` in `cgroup`.
    void addReal(qint64 pid, const QString &program, const QString &cgroup)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
        add(pid, stat.readAll(), program, cgroup);
    }
    // A process that exists only here.
    void addFake(qint64 pid, const QByteArray &command, quint64 startTime, const QString &program,
                 const QString &cgroup)
    {
        QFile::remove(procRoot() + QStringLiteral("/%1/exe").arg(pid));
        add(pid, QByteArray::number(pid) + " (" + command + ") S 1" + QByteArray(" 0").repeated(17) + ' '
                + QByteArray::number(startTime) + " 0 0\n",
            program, cgroup);
    }

private:
    void add(qint64 pid, const QByteArray &stat, const QString &program, const QString &cgroup)
    {
        const QString dir = procRoot() + QLatin1Char('/') + QString::number(pid);
        ASSERT_TRUE(QDir().mkpath(dir));
        write(dir + QStringLiteral("/stat"), stat, false);
        write(dir + QStringLiteral("/cgroup"), "0::" + cgroup.toUtf8() + '\n', false);
        write(dir + QStringLiteral("/environ"), {}, false);
        ASSERT_TRUE(QFile::link(program, dir + QStringLiteral("/exe")));
        const QString group = cgroupRoot() + cgroup;
        ASSERT_TRUE(QDir().mkpath(group));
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

const QString appSlice = QStringLiteral("/user.slice/user-1000.slice/user@1000.service/app.slice/");

// Desktop entries in a temporary data dir and stand-in apps started from them.
class ProcWorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("applications")));
        writeEntry(QStringLiteral("org.example.Game"), QStringLiteral("Name=Example Game\nName[vi]=Trò chơi\n"),
                   QStringLiteral(WORKSPACE_TEST_APP));
        writeEntry(QStringLiteral("firefox"), QStringLiteral("Name=Firefox\n"), QStringLiteral("/nonexistent/firefox"));
        writeEntry(QStringLiteral("org.example.Browser"), QStringLiteral("Name=Browser\n"),
                   QStringLiteral("/opt/example/testbrowser"));
        writeEntry(QStringLiteral("org.gnome.Terminal"), QStringLiteral("Name=Terminal\n"),
                   QStringLiteral("gnome-terminal"));
    }
    void TearDown() override
    {
        for (QProcess *process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    void writeEntry(const QString &id, const QString &keys, const QString &exec)
    {
        QFile file(m_data.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\n%1Exec=%2 %U\n\n[Desktop Action new]\nName=Other\n")
                       .arg(keys, exec).toUtf8());
    }

    QProcess *startProgram(const QString &program, const QStringList &arguments = {},
                           const QProcessEnvironment &environment = {})
    {
        auto *process = new QProcess;
        m_processes.append(process);
        if (!environment.isEmpty())
            process->setProcessEnvironment(environment);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForReadyRead(10000)); // the app says "ready"
        return process;
    }
    QProcess *start(const QStringList &arguments = {})
    {
        return startProgram(QStringLiteral(WORKSPACE_TEST_APP), arguments);
    }

    std::optional<RunningApp> listed(const ProcWorkspace &workspace, qint64 pid)
    {
        for (const RunningApp &app : workspace.runningApplications()) {
            if (app.pid == pid)
                return app;
        }
        return std::nullopt;
    }

    bool waitForExit(QProcess *process)
    {
        if (process->state() == QProcess::NotRunning)
            return true;
        QSignalSpy finished(process, &QProcess::finished);
        return finished.wait(10000);
    }

    QTemporaryDir m_data;
    QList<QProcess *> m_processes;
};
}

TEST_F(ProcWorkspaceTest, ListsAppsByDesktopEntryOrLaunchEnvironment)
{
    QProcess *game = start();
    // GIO names the desktop file with the pid it launched; a child that
    // inherits both variables is not that app.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"),
                       m_data.filePath(QStringLiteral("applications/firefox.desktop")));
    const QString launch = QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec \"$0\"");
    QProcess *browser = startProgram(QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"), launch, QStringLiteral(WORKSPACE_TEST_APP)}, environment);
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID"), QString::number(browser->processId()));
    QProcess *inherited = startProgram(QStringLiteral(WORKSPACE_TEST_APP), {}, environment);

    const ProcWorkspace workspace(english, {m_data.path()});
    const auto gameApp = listed(workspace, game->processId());
    ASSERT_TRUE(gameApp);
    EXPECT_EQ(gameApp->bundleIdentifier, QStringLiteral("org.example.Game"));
    EXPECT_EQ(gameApp->localizedName, QStringLiteral("Example Game"));
    EXPECT_TRUE(gameApp->regular);
    EXPECT_GT(gameApp->startTime, 0u);
    const auto browserApp = listed(workspace, browser->processId());
    ASSERT_TRUE(browserApp);
    EXPECT_EQ(browserApp->bundleIdentifier, QStringLiteral("org.mozilla.firefox"));
    const auto inheritedApp = listed(workspace, inherited->processId());
    ASSERT_TRUE(inheritedApp);
    EXPECT_EQ(inheritedApp->bundleIdentifier, QStringLiteral("org.example.Game"));
    EXPECT_FALSE(listed(workspace, QCoreApplication::applicationPid()));

    const ProcWorkspace vietnamese([] { return DesktopLang(DesktopLang::vi); }, {m_data.path()});
    EXPECT_EQ(listed(vietnamese, game->processId())->localizedName, QStringLiteral("Trò chơi"));
}

TEST_F(ProcWorkspaceTest, QuitsPolitelyThenForcesAnAppThatIgnoresIt)
{
    QProcess *polite = start();
    QProcess *stubborn = start({QStringLiteral("--ignore-term")});
    ProcWorkspace workspace(english, {m_data.path()});

    auto politeProcess = workspace.requestQuit(*listed(workspace, polite->processId()));
    ASSERT_TRUE(politeProcess);
    ASSERT_TRUE(waitForExit(polite));
    EXPECT_EQ(polite->exitStatus(), QProcess::CrashExit); // ended by SIGTERM
    EXPECT_TRUE(politeProcess->hasTerminated());

    auto stubbornProcess = workspace.requestQuit(*listed(workspace, stubborn->processId()));
    ASSERT_TRUE(stubbornProcess);
    EXPECT_FALSE(stubbornProcess->hasTerminated());
    EXPECT_EQ(stubborn->state(), QProcess::Running);
    stubbornProcess->forceTerminate();
    ASSERT_TRUE(waitForExit(stubborn));
    EXPECT_TRUE(stubbornProcess->hasTerminated());
}

TEST_F(ProcWorkspaceTest, NeverSignalsAProcessThatIsNotTheListedOne)
{
    QProcess *game = start();
    ProcWorkspace workspace(english, {m_data.path()});
    RunningApp app = *listed(workspace, game->processId());
    app.startTime += 1; // as if the pid had been reused by another process
    EXPECT_EQ(workspace.requestQuit(app), nullptr);

    RunningApp self = app;
    self.pid = QCoreApplication::applicationPid();
    EXPECT_EQ(workspace.requestQuit(self), nullptr);
    EXPECT_EQ(game->state(), QProcess::Running);
}

TEST_F(ProcWorkspaceTest, AProcessThatRunsAnotherProgramIsIdentifiedAgain)
{
    const QString other = m_data.filePath(QStringLiteral("otherapp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WORKSPACE_TEST_APP), other));
    ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner | QFile::ExeOwner));
    writeEntry(QStringLiteral("org.example.Other"), QStringLiteral("Name=Other\n"), other);
    QProcess *game = start({QStringLiteral("--exec-on-usr1"), other});
    ProcWorkspace workspace(english, {m_data.path()});
    const RunningApp before = *listed(workspace, game->processId());
    EXPECT_EQ(before.bundleIdentifier, QStringLiteral("org.example.Game"));

    game->readAllStandardOutput();
    ::kill(pid_t(game->processId()), SIGUSR1);
    ASSERT_TRUE(game->waitForReadyRead(10000)); // the other program says "ready"
    const auto after = listed(workspace, game->processId());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->bundleIdentifier, QStringLiteral("org.example.Other"));
    EXPECT_EQ(after->startTime, before.startTime);
}

TEST_F(ProcWorkspaceTest, OnlyAppsWithAVisibleEntryAreRegular)
{
    writeEntry(QStringLiteral("org.example.Tray"), QStringLiteral("Name=Tray\n"), QStringLiteral("tray"));
    writeEntry(QStringLiteral("org.example.Hidden"), QStringLiteral("Name=Hidden\nNoDisplay=true\n"),
               QStringLiteral("hidden"));
    writeEntry(QStringLiteral("org.freedesktop.IBus.Panel"), QStringLiteral("Name=IBus\n"), QStringLiteral("ibus-ui"));
    struct Case { const char *unit; const char *program; const char *identifier; bool regular; };
    const Case cases[] = {
        {"app-gnome-org.example.Game-11.scope", "/usr/bin/game", "org.example.Game", true},
        // started from an autostart entry, whatever its desktop entry says
        {"app-gnome-org.example.Tray@autostart.service", "/usr/bin/tray", "org.example.Tray", false},
        // an autostart-only entry: nothing in applications/
        {"app-gnome-org.example.Applet-12.scope", "/usr/bin/applet", "org.example.Applet", false},
        {"app-gnome-org.example.Hidden-13.scope", "/usr/bin/hidden", "org.example.Hidden", false},
        {"app-gnome-org.freedesktop.IBus.Panel-14.scope", "/usr/bin/ibus-ui", "org.freedesktop.IBus.Panel", false},
        // a browser started from a terminal, or from outside any app unit
        {"app-gnome-org.gnome.Terminal-15.scope", "/opt/example/testbrowser", "org.example.Browser", true},
        {"session-2.scope", "/opt/example/testbrowser", "org.example.Browser", true},
        {"app-gnome-org.gnome.Terminal-15.scope", "/bin/bash", "org.gnome.Terminal", true},
    };
    ProcFixture fixture;
    qint64 pid = 5000;
    for (const Case &c : cases)
        fixture.addFake(++pid, "p", 100, QString::fromLatin1(c.program), appSlice + QString::fromLatin1(c.unit));

    const ProcWorkspace workspace(english, {m_data.path()}, fixture.procRoot(), fixture.cgroupRoot());
    pid = 5000;
    for (const Case &c : cases) {
        const auto app = listed(workspace, ++pid);
        ASSERT_TRUE(app) << c.unit << ' ' << c.program;
        EXPECT_EQ(app->bundleIdentifier, QString::fromLatin1(c.identifier)) << c.unit << ' ' << c.program;
        EXPECT_EQ(app->regular, c.regular) << c.unit << ' ' << c.program;
    }
}

TEST_F(ProcWorkspaceTest, ABrowserStartedFromATerminalIsClosedAlone)
{
    QProcess *shell = start();
    QProcess *browser = start();
    ProcFixture fixture;
    const QString terminal = appSlice + QStringLiteral("app-gnome-org.gnome.Terminal-15.scope");
    fixture.addReal(shell->processId(), QStringLiteral("/bin/bash"), terminal);
    fixture.addReal(browser->processId(), QStringLiteral("/opt/example/testbrowser"), terminal);
    ProcWorkspace workspace(english, {m_data.path()}, fixture.procRoot(), fixture.cgroupRoot());

    const auto app = listed(workspace, browser->processId());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, QStringLiteral("org.example.Browser"));
    auto process = workspace.requestQuit(*app);
    ASSERT_TRUE(process);
    ASSERT_TRUE(waitForExit(browser));
    EXPECT_TRUE(process->hasTerminated());
    EXPECT_EQ(shell->state(), QProcess::Running);
}

TEST_F(ProcWorkspaceTest, QuitReachesEveryProcessOfTheAppsUnit)
{
    // A game behind a wrapper script: the script and the game both get the
    // polite request; the game ignores it until the forced quit.
    const QString note = m_data.filePath(QStringLiteral("note"));
    QProcess *wrapper = new QProcess;
    m_processes.append(wrapper);
    wrapper->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                               QStringLiteral("\"$0\" --note-term \"$1\" & echo $!; wait"),
                                               QStringLiteral(WORKSPACE_TEST_APP), note});
    QByteArray output;
    while (!(output.contains("ready") && output.count('\n') >= 2) && wrapper->waitForReadyRead(10000))
        output += wrapper->readAllStandardOutput();
    qint64 game = 0;
    for (const QByteArray &line : output.split('\n')) {
        bool numeric = false;
        if (const qint64 pid = line.toLongLong(&numeric); numeric)
            game = pid;
    }
    ASSERT_GT(game, 0);
    const Platform::Pidfd gameProcess = Platform::Pidfd::open(game);

    ProcFixture fixture;
    const QString unit = appSlice + QStringLiteral("app-gnome-org.example.Game-5.scope");
    fixture.addReal(wrapper->processId(), QStringLiteral("/usr/bin/dash"), unit);
    fixture.addReal(game, QStringLiteral(WORKSPACE_TEST_APP), unit);
    ProcWorkspace workspace(english, {m_data.path()}, fixture.procRoot(), fixture.cgroupRoot());
    const QList<RunningApp> apps = workspace.runningApplications();
    ASSERT_EQ(apps.size(), 1); // the game is the script's helper
    EXPECT_EQ(apps[0].pid, wrapper->processId());
    EXPECT_EQ(apps[0].bundleIdentifier, QStringLiteral("org.example.Game"));

    auto process = workspace.requestQuit(apps[0]);
    ASSERT_TRUE(process);
    ASSERT_TRUE(waitForExit(wrapper));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile file(note);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "term\n";
    }, 10000));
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
    fixture.addFake(4242, "game", 100, QStringLiteral(WORKSPACE_TEST_APP), unit);
    fixture.addFake(4240, "sh", 50, QStringLiteral("/bin/sh"), unit);
    ProcWorkspace workspace(english, {m_data.path()}, fixture.procRoot(), fixture.cgroupRoot());
    EXPECT_EQ(listed(workspace, 4242)->bundleIdentifier, QStringLiteral("org.example.Game"));

    // Same pid, start time and name: what the process runs is not read again.
    fixture.addFake(4242, "game", 100, QStringLiteral("/opt/example/testbrowser"), unit);
    EXPECT_EQ(listed(workspace, 4242)->bundleIdentifier, QStringLiteral("org.example.Game"));
    // A new process with the old pid.
    fixture.addFake(4242, "game", 200, QStringLiteral("/opt/example/testbrowser"), unit);
    const auto reused = listed(workspace, 4242);
    EXPECT_EQ(reused->bundleIdentifier, QStringLiteral("org.example.Browser"));
    EXPECT_EQ(reused->startTime, 200u);

    // A quick look reads new processes and confirms the apps it lists; a
    // process that becomes an app by running another program is found by
    // one of the next four.
    fixture.addFake(4243, "game", 300, QStringLiteral(WORKSPACE_TEST_APP), unit);
    fixture.addFake(4242, "game", 400, QStringLiteral(WORKSPACE_TEST_APP), unit);
    const QList<RunningApp> quick = workspace.runningApplicationsQuickly();
    ASSERT_EQ(quick.size(), 2);
    EXPECT_EQ(quick[0].pid, 4242);
    EXPECT_EQ(quick[0].startTime, 400u);
    EXPECT_EQ(quick[1].bundleIdentifier, QStringLiteral("org.example.Game"));
    fixture.addFake(4240, "sh", 50, QStringLiteral(WORKSPACE_TEST_APP), unit);
    QList<RunningApp> apps;
    for (int look = 0; look < 4 && apps.size() < 3; ++look)
        apps = workspace.runningApplicationsQuickly();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0].pid, 4240);
    EXPECT_EQ(apps[0].startTime, 50u);
}

TEST_F(ProcWorkspaceTest, AQuickLookFindsAppsStartedSinceAndDropsEndedOnes)
{
    const ProcWorkspace workspace(english, {m_data.path()});
    const auto quickly = [&](qint64 pid) {
        const QList<RunningApp> apps = workspace.runningApplicationsQuickly();
        return std::any_of(apps.cbegin(), apps.cend(), [pid](const RunningApp &app) { return app.pid == pid; });
    };
    QProcess *before = start();
    EXPECT_TRUE(listed(workspace, before->processId()));
    QProcess *game = start();
    const qint64 pid = game->processId();
    EXPECT_TRUE(quickly(pid));
    EXPECT_TRUE(quickly(before->processId()));

    game->kill();
    ASSERT_TRUE(waitForExit(game));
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
    const auto endChildren = qScopeGuard([&] {
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    });
    const qsizetype count = table.processes().size() + 1;
    for (qsizetype i = 0; i < count; ++i) {
        const pid_t child = ::fork();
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
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    const ProcTable::Changes changes = table.update(ProcTable::Pass::NewOnly);
    for (const pid_t child : children)
        EXPECT_FALSE(table.processes().contains(child));
    EXPECT_GE(changes.ended.size(), count);
    children.clear();
}

TEST_F(ProcWorkspaceTest, DesktopEntriesAreReadAgainWhenAppsAreInstalled)
{
    ProcFixture fixture;
    fixture.addFake(4242, "paint", 100, QStringLiteral("/usr/bin/paint"), QStringLiteral("/user.slice/session-2.scope"));
    ProcWorkspace workspace(english, {m_data.path()}, fixture.procRoot(), fixture.cgroupRoot());
    EXPECT_FALSE(listed(workspace, 4242));
    writeEntry(QStringLiteral("org.example.Paint"), QStringLiteral("Name=Paint\n"), QStringLiteral("paint"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed(workspace, 4242).has_value(); }, 10000));
}
