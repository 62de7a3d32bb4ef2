// Closing limited apps: the closer alone, and the child agent with the real
// process table and its light rescans, on virtual time, closing real processes.
#include "app/agent/child/childharness.h"

#include "Child/appcloser.h"

#include "Platform/linux/logindsystemevents.h"
#include "Platform/linux/procworkspace.h"
#include "base/settingskeys.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString ackPath = QStringLiteral("api/v1/commands/ack");

// Counts the looks at the running apps.
class CountingWorkspace final : public Platform::Workspace
{
public:
    explicit CountingWorkspace(Platform::Workspace &workspace)
        : m_workspace(workspace)
    {
    }

    QList<Platform::RunningApp> runningApplications() const override
    {
        ++fullLooks;
        return m_workspace.runningApplications();
    }
    QList<Platform::RunningApp> runningApplicationsQuickly() const override
    {
        return m_workspace.runningApplicationsQuickly();
    }
    QList<Platform::RunningApp> knownRunningApplications() const override
    {
        return m_workspace.knownRunningApplications();
    }
    std::unique_ptr<Platform::AppProcess> requestQuit(const Platform::RunningApp &app) override
    {
        return m_workspace.requestQuit(app);
    }
    bool canCloseApps() const override { return m_workspace.canCloseApps(); }

    mutable int fullLooks = 0;

private:
    Platform::Workspace &m_workspace;
};

// Programs with desktop entries: the stand-in app under Chrome's program
// name, which the built-in list limits, and a shell under the name of an
// editor, which it does not.
class Programs
{
public:
    Programs()
    {
        QDir().mkpath(m_data.filePath(QStringLiteral("applications")));
        add(QStringLiteral("google-chrome"), QStringLiteral("Chrome"), QStringLiteral(WORKSPACE_TEST_APP), chrome());
        add(QStringLiteral("org.example.editor"), QStringLiteral("Editor"), QStringLiteral("/bin/sh"), editor());
    }
    QString dataDir() const { return m_data.path(); }
    QString chrome() const { return m_data.filePath(QStringLiteral("chrome")); }
    QString editor() const { return m_data.filePath(QStringLiteral("editor")); }

private:
    void add(const QString &id, const QString &name, const QString &original, const QString &program)
    {
        QFile entry(m_data.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
        if (!entry.open(QIODevice::WriteOnly) || !QFile::copy(original, program))
            ADD_FAILURE() << "no program " << id.toStdString();
        entry.write(
            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %U\n").arg(name, program).toUtf8());
    }

    QTemporaryDir m_data;
};

class ChildWithRealProcesses : public ::testing::Test
{
protected:
    ~ChildWithRealProcesses() override
    {
        if (h.controller) {
            h.controller->stop();
            h.settle();
            h.controller.reset();
        }
    }

    // The agent as the application starts it, paired and active.
    ChildController &start(bool locked)
    {
        h.storePairing();
        ChildState state;
        state.manualLock = locked;
        ChildStateStore(h.settings, h.paths).save(state);
        QCoro::waitFor(h.secureStore.load({SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount},
                                          Platform::SecureStore::Prompt::never));
        h.controller = std::make_unique<ChildController>(ChildCollaborators{
            .settings = h.settings,
            .secureStore = h.secureStore,
            .paths = h.paths,
            .clock = h.time,
            .scheduler = h.time,
            .workspace = workspace,
            .notifier = h.notifier,
            .backgroundActivity = h.background,
            .systemEvents = events,
            .appCatalog = h.appCatalog,
            .deviceInfo = h.deviceInfo,
            .launchAgent = h.launchAgent,
            .integrityCheck = h.integrityCheck,
            .networkMonitor = h.network,
            .shell = h.shell,
            .miruk = h.miruk,
            .serviceBaseURL = h.service.baseUrl(),
        });
        h.controller->loadStoredIdentity();
        h.controller->installSystemObservers();
        h.controller->enterActive();
        h.waitForRequests(QStringLiteral("/api/v1/devices/permission-check"), 1);
        h.settle();
        return *h.controller;
    }

    QStringList closedNotices(qsizetype from = 0) const
    {
        return identifiers(h.notifier.posted().mid(from)).filter(QStringLiteral("closed-"));
    }

    ChildHarness h;
    Programs programs;
    Platform::ProcWorkspace processes{[] { return DesktopLang(DesktopLang::en); },
                                      Platform::DesktopFolders{QStringList{programs.dataDir()}}};
    CountingWorkspace workspace{processes};
    // No buses: only the light rescans report apps.
    Platform::LogindSystemEvents events{workspace, h.time, QDBusConnection(QStringLiteral("none")),
                                        QDBusConnection(QStringLiteral("none"))};
};

} // namespace

TEST(AppCloser, APassOverAppsThatCannotBeAskedLooksAtTheProcessesOnce)
{
    Platform::FakeWorkspace fake;
    CountingWorkspace workspace(fake);
    Platform::VirtualTime time;
    QList<qint64> closing;
    AppCloser closer(workspace, time,
                     {
                         .mustClose = [](const Platform::RunningApp &) { return true; },
                         .closing = [&](const Platform::RunningApp &app, const QString &) { closing.append(app.pid); },
                     });
    QList<Platform::RunningApp> apps;
    for (qint64 pid = 1000; pid < 1300; ++pid) {
        apps.append(limitedApp(pid));
        fake.launch(apps.last());
        fake.setUnreachable(pid, true);
    }
    // One more ended before it could be asked: it counts as closed.
    const Platform::RunningApp ended = limitedApp(1300);

    for (const Platform::RunningApp &app : std::as_const(apps))
        EXPECT_FALSE(closer.close(app));
    EXPECT_TRUE(closer.close(ended));
    EXPECT_EQ(workspace.fullLooks, 1);
    EXPECT_EQ(closing, QList<qint64>{1300});

    // The next pass looks again.
    Platform::VirtualTime::settle();
    EXPECT_FALSE(closer.close(apps.first()));
    EXPECT_EQ(workspace.fullLooks, 2);
}

TEST_F(ChildWithRealProcesses, AShellThatRunsALimitedProgramWhileLimitedIsClosedWithinTenSeconds)
{
    start(true);
    const QString link = programs.dataDir() + QStringLiteral("/bin/sh");
    ASSERT_TRUE(QDir().mkpath(programs.dataDir() + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::link(programs.chrome(), link));
    struct Case
    {
        QString shell;
        QString program;
    };
    const Case cases[] = {
        {QStringLiteral("/bin/sh"), programs.chrome()},
        // through a link named like the shell, which leaves the process's
        // short name as it was
        {QStringLiteral("/bin/sh"), link},
        // an app that is not limited turns into one
        {programs.editor(), programs.chrome()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.shell + u' ' + c.program).toStdString());
        QProcess shell;
        shell.start(c.shell, {QStringLiteral("-c"), QStringLiteral("echo ready; read line; exec \"$0\""), c.program});
        ASSERT_TRUE(shell.waitForReadyRead(10000));
        shell.readAllStandardOutput();
        h.time.advance(2); // a light rescan has seen the shell
        const qsizetype posted = h.notifier.posted().size();

        shell.write("\n");
        ASSERT_TRUE(shell.waitForReadyRead(10000)); // the program says "ready"
        QSignalSpy finished(&shell, &QProcess::finished);
        // Time stands still once the program was asked to quit, so that its
        // grace does not run out before it has ended in real time.
        for (int second = 0; second < 10 && closedNotices(posted).isEmpty(); ++second)
            h.time.advance(1);

        ASSERT_FALSE(closedNotices(posted).isEmpty()) << "not closed within ten seconds";
        ASSERT_TRUE(shell.state() == QProcess::NotRunning || finished.wait(10000));
        EXPECT_EQ(shell.exitStatus(), QProcess::CrashExit); // asked to quit: SIGTERM
        EXPECT_EQ(closedNotices(posted), QStringList{QStringLiteral("closed-com.google.Chrome")});
    }
}

TEST_F(ChildWithRealProcesses, ZombiesNamedLikeALimitedAppAreNeitherClosedNorLookedForAgain)
{
    QProcess zombies;
    zombies.start(QStringLiteral(WORKSPACE_TEST_APP),
                  {QStringLiteral("--zombies"), QStringLiteral("300"), QStringLiteral("chrome")});
    ASSERT_TRUE(zombies.waitForReadyRead(30000));
    ChildController &child = start(false);
    workspace.fullLooks = 0;

    h.service.reply("GET", QStringLiteral("api/v1/devices/sync"), 200,
                    {{"pendingCommands", QJsonArray{QJsonObject{{"command_id", "cmd-lock-1"}, {"type", "LOCK_APP"}}}}});
    h.run(child.syncAll());
    EXPECT_EQ(h.waitForRequests(ackPath, 1).constFirst().json()["state"], "APPLIED");
    // The acknowledgement leaves before the look at every process.
    EXPECT_EQ(workspace.fullLooks, 0);
    h.settle();
    h.time.advance(1);
    // The pass looks at every process once, not once for every zombie.
    EXPECT_EQ(workspace.fullLooks, 1);
    // The light rescans while limited find nothing to look at again.
    h.time.advance(10);
    EXPECT_EQ(workspace.fullLooks, 1);
    EXPECT_TRUE(closedNotices().isEmpty());

    zombies.closeWriteChannel();
    EXPECT_TRUE(zombies.waitForFinished(30000));
}
