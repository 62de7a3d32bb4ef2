// How the application and the service manager that runs it as the launch
// agent meet: a quit of the application's own stops the agent's service
// first, and the running agent tells the manager from its event loop that it
// is alive.
#include "app/shell/modelharness.h"

#include "Shell/appdelegate.h"
#include "app/shell/headlessshellview.h"

#include "base/settingskeys.h"
#include "support/carmadelprocesses.h"
#include "support/notifysocket.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The delegate over the model harness; the service's stop is the fake
// agent's, and takes `stopSeconds` of virtual time.
struct QuitHarness : ModelHarness
{
    explicit QuitHarness(bool managed)
    {
        if (managed) {
            enrol();
            settings.setBoolean(SettingsKeys::isPaired, true);
            child.active = true;
        }
        makeStarted();
        delegate = std::make_unique<AppDelegate>(*model, view);
        QObject::connect(delegate.get(), &AppDelegate::ending, delegate.get(), [this](int code) { exitCode = code; });
        delegate->setStopService([this]() -> QCoro::Task<> {
            co_await agent.stopRunningAgent();
            co_await time.sleep(stopSeconds);
        });
    }

    HeadlessShellView view;
    std::unique_ptr<AppDelegate> delegate;
    std::optional<int> exitCode;
    double stopSeconds = 1;
};

TEST(AllowedQuit, StopsTheAgentServiceFirstUnlessTheSystemEndsTheProcess)
{
    struct Case
    {
        const char *name;
        bool managed;
        bool authorized;
        bool systemEnding;
        bool passes;
        bool stopsService;
    };
    const Case cases[] = {
        {"a parent allowed the quit", true, true, false, true, true},
        {"a computer that is not managed", false, false, false, true, true},
        // A kill is a termination signal too: the manager starts the agent again.
        {"power-off, log-out or a termination signal", true, false, true, true, false},
        {"refused", true, false, false, false, false},
    };
    for (const Case &c : cases) {
        QuitHarness h(c.managed);
        if (c.authorized)
            h.model->authorizeQuit();
        if (c.systemEnding)
            h.delegate->noteSystemShuttingDown();

        EXPECT_EQ(h.delegate->requestQuit(), c.passes) << c.name;

        EXPECT_EQ(h.agent.calls.contains(QStringLiteral("stopRunningAgent")), c.stopsService) << c.name;
        EXPECT_EQ(h.newLogLines(QStringLiteral("APP_EXIT")).size(), c.passes ? 1 : 0) << c.name;
        EXPECT_EQ(h.child.calls.contains(QStringLiteral("stop")), c.passes) << c.name;
        if (c.stopsService) {
            EXPECT_EQ(h.exitCode, std::nullopt) << c.name << ": the process ended before the service stopped";
            // The manager's termination signal for the stop arrives meanwhile.
            h.delegate->noteSystemShuttingDown();
            EXPECT_TRUE(h.delegate->requestQuit()) << c.name;
            h.time.advance(h.stopSeconds);
        }
        EXPECT_EQ(h.exitCode, c.passes ? std::optional(0) : std::nullopt) << c.name;
        EXPECT_EQ(h.newLogLines(QStringLiteral("APP_EXIT")).size(), c.passes ? 1 : 0) << c.name;
        // Ending the event loop is left to the delegate's owner: loops of
        // others still turn.
        QTimer turn;
        turn.setSingleShot(true);
        QSignalSpy turned(&turn, &QTimer::timeout);
        turn.start(0);
        EXPECT_TRUE(turned.wait(5000)) << c.name;
    }
}

class AgentProcess : public testing::Test, protected CarmadelProcesses
{
protected:
    AgentProcess()
        : CarmadelProcesses(QStringLiteral(CARMADEL_EXECUTABLE))
    {
    }
};

// The real executable, started as systemd starts the unit's process.
TEST_F(AgentProcess, TellsTheServiceManagerItIsReadyThenAliveFromItsEventLoop)
{
    NotifySocket socket;
    ASSERT_TRUE(socket.isBound());
    QProcessEnvironment manager;
    manager.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(socket.name()));
    manager.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("600000"));
    start({QStringLiteral("--background")}, manager);

    QList<QByteArray> received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += socket.take();
            return received.count("WATCHDOG=1") >= 3;
        },
        waitMs));
    EXPECT_EQ(received.value(0), "READY=1");
    EXPECT_EQ(received.count("READY=1"), 1);
}

} // namespace
