// The real executable, started as separate processes under offscreen with a
// private runtime, config, data and state folder.
#include "Shell/loginitems.h"
#include "Shell/toastchannel.h"

#include "base/buildconfig.h"
#include "mascot/mirukcue.h"
#include "mascot/miruktimeline.h"
#include "support/carmadelprocesses.h"
#include "support/fakefamilyservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int waitMs = CarmadelProcesses::waitMs;

class Carmadel : public testing::Test, protected CarmadelProcesses
{
protected:
    Carmadel()
        : CarmadelProcesses(QStringLiteral(CARMADEL_EXECUTABLE))
    {
    }

    QProcess &start(const QStringList &arguments = {}, bool byAgent = false)
    {
        QProcessEnvironment agent;
        if (byAgent)
            agent.insert(QStringLiteral("XPC_SERVICE_NAME"), LoginItems::agentLabel());
        return CarmadelProcesses::start(arguments, agent);
    }
};

TEST_F(Carmadel, ASecondUserStartShowsTheFirstAndExits)
{
    QProcess &first = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));
    QProcess &second = start();
    ASSERT_TRUE(waitForExit(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForLog(QStringLiteral("INSTANCE_MESSAGE")));
    EXPECT_EQ(logLines(QStringLiteral("INSTANCE_MESSAGE")).value(0).endsWith(u" show"), true);
    EXPECT_EQ(logLines(QStringLiteral("APP_START")).size(), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(Carmadel, UserStartsAtTheSameMomentLeaveOneRunning)
{
    QProcess &a = start();
    QProcess &b = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; },
                                waitMs));
    QProcess &gone = a.state() == QProcess::NotRunning ? a : b;
    QProcess &kept = a.state() == QProcess::NotRunning ? b : a;
    EXPECT_EQ(gone.exitCode(), 0);
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));
    EXPECT_EQ(kept.state(), QProcess::Running);
    EXPECT_EQ(logLines(QStringLiteral("APP_START")).size(), 1);
}

TEST_F(Carmadel, AnAgentStartTakesOverFromAUserStart)
{
    QProcess &user = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));
    QProcess &agent = start({}, true);
    ASSERT_TRUE(waitForExit(user));
    EXPECT_EQ(user.exitCode(), 0);
    EXPECT_EQ(logLines(QStringLiteral("APP_EXIT")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("CHILD_STOP")).size(), 1);
    // The agent's instance reads the keychain after its hand-off, then starts.
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START"), 2));
    EXPECT_TRUE(logLines(QStringLiteral("APP_START")).value(1).endsWith(u"true"));
    // The user's window was shown, so the agent's instance shows its own.
    EXPECT_TRUE(waitForLog(QStringLiteral("INSTANCE_MESSAGE"), 2));
    EXPECT_EQ(agent.state(), QProcess::Running);

    // The agent's instance now answers later starts.
    QProcess &again = start();
    ASSERT_TRUE(waitForExit(again));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(agent.state(), QProcess::Running);
}

TEST_F(Carmadel, AHandOffFromAnotherProgramIsIgnored)
{
    QProcess &running = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));
    QLocalSocket forger;
    forger.connectToServer(socketPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return forger.state() == QLocalSocket::ConnectedState; }, waitMs));
    forger.write("handoff\n");
    forger.flush();
    ASSERT_TRUE(waitForLog(QStringLiteral("INSTANCE_PEER_REFUSED")));
    EXPECT_TRUE(logLines(QStringLiteral("INSTANCE_MESSAGE")).isEmpty());
    EXPECT_EQ(running.state(), QProcess::Running);
}

// No display to be had never ends the start: a stale DISPLAY in the user
// manager's environment names an X server that is gone, a session has no
// display at all, or the platform asked for cannot be opened. The start falls
// back to a platform that needs none and says so.
TEST_F(Carmadel, WithoutADisplayTheStartFallsBackToAPlatformThatNeedsNone)
{
    struct Case
    {
        const char *session;
        const char *display;
        const char *chosen;
        const char *reason;
    };
    const Case cases[] = {
        {"an unreachable X server", "unix:/nonexistent/X99", nullptr, "không mở được xcb"},
        {"no display", nullptr, nullptr, "không có DISPLAY hay WAYLAND_DISPLAY"},
        {"a chosen platform that cannot open", nullptr, "wayland", "không mở được wayland"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.session);
        CarmadelProcesses processes(QStringLiteral(CARMADEL_EXECUTABLE));
        QProcessEnvironment &environment = processes.m_environment;
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        if (c.chosen)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.chosen));
        QProcess &running = processes.start();
        ASSERT_TRUE(processes.waitForLog(QStringLiteral("APP_START")));
        EXPECT_EQ(running.state(), QProcess::Running);
        const QString platform = processes.logLines(QStringLiteral("APP_PLATFORM")).value(0);
        EXPECT_TRUE(platform.contains(QString::fromUtf8(c.reason))) << qPrintable(platform);
        EXPECT_TRUE(platform.contains(u"chạy bằng offscreen")) << qPrintable(platform);
    }
}

// A toast process makes nothing of the application's (settings, data, the
// diagnostic log, the single-instance channel) before it draws anything;
// where no window can show it ends at once and the agent draws the toast.
TEST_F(Carmadel, AToastProcessTouchesNothingOfTheApplicationAndEndsWhereNoWindowShows)
{
    QProcess &toast = start({ToastChannel::flag()});
    toast.write(ToastChannel::Toast{u"Title"_qs, u"Body"_qs, DesktopLang::en}.line());
    ASSERT_TRUE(waitForExit(toast));
    EXPECT_EQ(toast.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(toast.exitCode(), 1);
    for (const char *folder : {"config", "data", "state", "runtime"})
        EXPECT_TRUE(QDir(path(folder)).isEmpty()) << folder;
}

TEST_F(Carmadel, TerminationQuitsNormally)
{
    QProcess &running = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));
    running.terminate();
    ASSERT_TRUE(waitForExit(running));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0);
    const QStringList exits = logLines(QStringLiteral("APP_EXIT"));
    ASSERT_EQ(exits.size(), 1);
    // Neither a parent nor a power-off ended it: the log names the signal's sender.
    EXPECT_TRUE(exits.constFirst().contains(QStringLiteral("bị dừng từ bên ngoài: tín hiệu SIGTERM từ tiến trình %1 (")
                                                .arg(QCoreApplication::applicationPid())))
        << qPrintable(exits.constFirst());
}

TEST_F(Carmadel, AChildComputerPairsAndBecomesActive)
{
    FakeFamilyService service;
    scriptChildService(service);
    m_environment.insert(QStringLiteral("CARMADEL_SERVER_URL"), service.baseUrl().toString());
    seedSetting(QStringLiteral("Carmadel_AppMode=child"));

    QProcess &child = start({QStringLiteral("--background")});
    const QString heartbeat = QStringLiteral("/api/v1/devices/heartbeat");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requests(heartbeat).isEmpty(); }, waitMs));
    EXPECT_FALSE(service.requests(QStringLiteral("/api/v1/devices/pair/request")).isEmpty());
    EXPECT_FALSE(service.requests(QStringLiteral("/api/v1/devices/pair/status")).isEmpty());
    EXPECT_TRUE(waitForLog(QStringLiteral("CHILD_ACTIVE")));
    EXPECT_EQ(child.state(), QProcess::Running);

    // A paired child computer refuses to drop its agent from the command line.
    QProcess &unregister = start({QStringLiteral("--unregister-agent")});
    ASSERT_TRUE(waitForExit(unregister));
    EXPECT_EQ(unregister.exitCode(), 1);
}

TEST_F(Carmadel, TheMascotDemoPlaysItsTimelineThenEndsWithZero)
{
    const MirukTimeline timeline(MirukCue::macLocalized(1, 60).sequence, false);
    m_environment.insert(QStringLiteral("CARMADEL_REDUCE_MOTION"), QStringLiteral("0"));
    QElapsedTimer running;
    running.start();
    QProcess &demo = start({QStringLiteral("--miruk-demo"), QStringLiteral("1")});
    ASSERT_TRUE(waitForExit(demo));
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0);
    EXPECT_GE(running.elapsed(), timeline.totalMs + 500);
}

TEST_F(Carmadel, TheSnapshotJobWritesTheMainScreensAtTheirSizes)
{
    const QString folder = path("data") + QStringLiteral("/snapshots");
    QProcess &job = start({QStringLiteral("--render-ui-snapshots"), folder});
    // The job lays out and draws every screen and sheet: longer than a start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.state() == QProcess::NotRunning; }, 4 * waitMs));
    EXPECT_EQ(job.exitCode(), 0);

    const QList<std::pair<QString, QSize>> expected{
        {QStringLiteral("onboarding_1100x750.png"), {1100, 750}},  {QStringLiteral("login_900x650.png"), {900, 650}},
        {QStringLiteral("child_pairing_900x650.png"), {900, 650}}, {QStringLiteral("parent_900x650.png"), {900, 650}},
        {QStringLiteral("parent_1100x750.png"), {1100, 750}},      {QStringLiteral("parent_1440x900.png"), {1440, 900}},
    };
    for (const auto &[name, size] : expected) {
        const QImage image(folder + u'/' + name);
        EXPECT_EQ(image.size(), size) << name.toStdString();
        // Not blank: the picture holds more than one colour.
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 7) {
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixel(x, y) != image.pixel(0, 0);
        }
        EXPECT_TRUE(varied) << name.toStdString();
    }
}

} // namespace
