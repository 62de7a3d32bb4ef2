#include "Platform/linux/desktopentries.h"
#include "Platform/linux/procworkspace.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using Platform::DesktopEntries;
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
                                  "polkit-gnome-authentication-agent-1", "xfce4-notifyd", "light-locker"})
        EXPECT_TRUE(DesktopEntries::isDesktopComponent(QString::fromLatin1(component))) << component;
    EXPECT_FALSE(DesktopEntries::isDesktopComponent(QStringLiteral("org.gnome.Nautilus")));
}

namespace {
// Desktop entries in a temporary data dir and stand-in apps started from them.
class ProcWorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("applications")));
        writeEntry(QStringLiteral("org.example.Game"), QStringLiteral("Example Game"),
                   QStringLiteral(WORKSPACE_TEST_APP));
        writeEntry(QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("/nonexistent/firefox"));
    }
    void TearDown() override
    {
        for (QProcess *process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    void writeEntry(const QString &id, const QString &name, const QString &exec)
    {
        QFile file(m_data.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %U\n\n[Desktop Action new]\nName=Other\n")
                       .arg(name, exec).toUtf8());
    }

    QProcess *start(const QStringList &arguments = {}, const QProcessEnvironment &environment = {})
    {
        auto *process = new QProcess;
        m_processes.append(process);
        if (!environment.isEmpty())
            process->setProcessEnvironment(environment);
        process->start(QStringLiteral(WORKSPACE_TEST_APP), arguments);
        EXPECT_TRUE(process->waitForReadyRead(10000)); // the app says "ready"
        return process;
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"),
                       m_data.filePath(QStringLiteral("applications/firefox.desktop")));
    QProcess *browser = start({}, environment);

    const ProcWorkspace workspace({m_data.path()});
    const auto gameApp = listed(workspace, game->processId());
    ASSERT_TRUE(gameApp);
    EXPECT_EQ(gameApp->bundleIdentifier, QStringLiteral("org.example.Game"));
    EXPECT_EQ(gameApp->localizedName, QStringLiteral("Example Game"));
    EXPECT_TRUE(gameApp->regular);
    EXPECT_GT(gameApp->startTime, 0u);
    const auto browserApp = listed(workspace, browser->processId());
    ASSERT_TRUE(browserApp);
    EXPECT_EQ(browserApp->bundleIdentifier, QStringLiteral("org.mozilla.firefox"));
    EXPECT_FALSE(listed(workspace, QCoreApplication::applicationPid()));
}

TEST_F(ProcWorkspaceTest, QuitsPolitelyThenForcesAnAppThatIgnoresIt)
{
    QProcess *polite = start();
    QProcess *stubborn = start({QStringLiteral("--ignore-term")});
    ProcWorkspace workspace({m_data.path()});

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
    ProcWorkspace workspace({m_data.path()});
    RunningApp app = *listed(workspace, game->processId());
    app.startTime += 1; // as if the pid had been reused by another process
    EXPECT_EQ(workspace.requestQuit(app), nullptr);

    RunningApp self = app;
    self.pid = QCoreApplication::applicationPid();
    EXPECT_EQ(workspace.requestQuit(self), nullptr);
    EXPECT_EQ(game->state(), QProcess::Running);
}
