/*
 * Checks the systemd notifier against a socket the tests read, and the watchdog that drives it on
 * virtual time. Each test first writes the manager's variables into the environment of the test
 * process and only then constructs the notifier, which picks them up as it is built. That
 * environment is shared by the whole process, so each test sets the three variables anew instead
 * of relying on what an earlier one left.
 */
#include "Platform/linux/systemdservicenotifier.h"
#include "Platform/fake/fakeservicenotifier.h"
#include "Platform/fake/virtualtime.h"
#include "Platform/servicewatchdog.h"
#include "base/diag.h"
#include "support/notifysocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The variables a service manager sets for the process it starts.
void setManagerVariables(const QByteArray &socket, const QByteArray &period, const QByteArray &pid)
{
    for (const auto &[name, value] :
         {std::pair{"NOTIFY_SOCKET", socket}, std::pair{"WATCHDOG_USEC", period}, std::pair{"WATCHDOG_PID", pid}}) {
        // A null value removes the variable, which is not the same as setting it to an empty one.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

const QByteArray thisProcess = QByteArray::number(QCoreApplication::applicationPid());

TEST(SystemdServiceNotifier, TellsTheManagerFromTheEventLoopThatTheAgentIsAlive)
{
    for (const auto kind : {NotifySocket::Kind::path, NotifySocket::Kind::abstract}) {
        NotifySocket socket(kind);
        ASSERT_TRUE(socket.isBound());
        setManagerVariables(socket.name(), "9000000", thisProcess);
        Platform::SystemdServiceNotifier notifier;
        // Programs this process starts never speak for it.
        EXPECT_FALSE(qEnvironmentVariableIsSet("NOTIFY_SOCKET"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("WATCHDOG_USEC"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("WATCHDOG_PID"));
        EXPECT_EQ(notifier.watchdogTimeout(), std::optional(9s));

        Platform::VirtualTime time;
        Platform::ServiceWatchdog watchdog(notifier, time);
        watchdog.start();
        EXPECT_EQ(socket.take(), QList<QByteArray>{"READY=1"});
        time.advance(2.9);
        EXPECT_TRUE(socket.take().isEmpty());
        time.advance(6.1);
        // The period of 9000000 microseconds is 9 s and a sign of life is due every third of it:
        // none by 2.9 s, then three at 3, 6 and 9 s.
        EXPECT_EQ(socket.take(), (QList<QByteArray>{"WATCHDOG=1", "WATCHDOG=1", "WATCHDOG=1"}));
    }
}

TEST(SystemdServiceNotifier, WatchesNothingWithoutAManagerOrForAnotherProcess)
{
    NotifySocket socket;
    ASSERT_TRUE(socket.isBound());
    struct Case
    {
        const char *name;
        QByteArray socket;
        QByteArray period;
        QByteArray pid;
    };
    const Case cases[] = {
        {"no manager", QByteArray(), "9000000", QByteArray()},
        {"no watchdog", socket.name(), QByteArray(), QByteArray()},
        {"a period that is no number", socket.name(), "9s", QByteArray()},
        {"the watchdog of another process", socket.name(), "9000000", "1"},
    };
    for (const Case &c : cases) {
        // Set again in every pass, since constructing a notifier takes the variables out of the
        // environment.
        setManagerVariables(c.socket, c.period, c.pid);
        Platform::SystemdServiceNotifier notifier;
        EXPECT_EQ(notifier.watchdogTimeout(), std::nullopt) << c.name;
    }

    Platform::FakeServiceNotifier unwatched;
    Platform::VirtualTime time;
    Platform::ServiceWatchdog watchdog(unwatched, time);
    watchdog.start();
    EXPECT_EQ(unwatched.sent, QStringList{QStringLiteral("ready")});
    // Readiness is reported even without a watchdog period, but no timer is armed for signs of
    // life.
    EXPECT_EQ(time.activeTimerCount(), 0);
}

TEST(SystemdServiceNotifier, AManagerGoneIsLoggedOnce)
{
    Diag::flush();
    // Only lines written from here on count. The flush before it makes the size include everything
    // logged so far.
    const qint64 logStart = QFileInfo(Diag::logFile()).size();
    {
        // The inner scope destroys the socket before the notifier exists, so the variable names an
        // address where nobody receives.
        NotifySocket socket;
        setManagerVariables(socket.name(), "3000000", QByteArray());
    }
    Platform::SystemdServiceNotifier notifier;
    notifier.notifyReady();
    notifier.notifyAlive();

    Diag::flush();
    QFile log(Diag::logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly) && log.seek(logStart));
    // Both calls fail, yet one line is logged.
    EXPECT_EQ(log.readAll().count(" SERVICE_NOTIFY_FAILED "), 1);
}

} // namespace
