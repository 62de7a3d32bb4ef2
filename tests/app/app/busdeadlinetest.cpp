// No bus that accepts and never answers holds the start: the real
// executable meets one and enforces its stored limits within seconds.
#include "App/busdeadline.h"

#include "support/carmadelprocesses.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using Endpoint = BusDeadline::Endpoint;

TEST(BusDeadline, TheProbeReachesSocketsAndNumericHostsAndLeavesOtherKindsOfBusAlone)
{
    struct Case
    {
        QByteArray address;
        std::optional<QList<Endpoint>> endpoints;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", QList<Endpoint>{{"/run/user/1000/bus", {}, {}}}},
        {"unix:abstract=/tmp/dbus-x,guid=0123", QList<Endpoint>{{QByteArray("\0/tmp/dbus-x", 12), {}, {}}}},
        {"unix:path=/tmp/a%20b;tcp:host=127.0.0.1,port=4000,family=ipv4",
         QList<Endpoint>{{"/tmp/a b", {}, {}}, {{}, "127.0.0.1", "4000"}}},
        // A bus the library would start or a program it would run.
        {"autolaunch:", std::nullopt},
        {"unixexec:path=/home/lan/bus", std::nullopt},
        {"unix:path=/run/user/1000/bus;systemd:", std::nullopt},
        {"tcp:host=127.0.0.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BusDeadline::endpoints(c.address), c.endpoints) << c.address.constData();
}

// `systemctl --user set-environment DBUS_SESSION_BUS_ADDRESS=…` naming a
// socket that accepts and stays silent, and the same for the system bus.
TEST(SilentBus, ABusThatNeverAnswersHoldsNeitherTheStartNorTheLimits)
{
    for (const char *variable : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        SCOPED_TRACE(variable);
        CarmadelProcesses processes(QStringLiteral(CARMADEL_EXECUTABLE));
        QLocalServer silent;
        ASSERT_TRUE(silent.listen(processes.path("runtime") + QStringLiteral("/silent-bus")));
        processes.m_environment.insert(QString::fromLatin1(variable),
                                       QStringLiteral("unix:path=") + silent.fullServerName());
        processes.seedLockedChildComputer();
        ASSERT_TRUE(processes.startLimitedApp(QStringLiteral(WORKSPACE_TEST_APP), QStringLiteral("VLC")));

        QElapsedTimer starting;
        starting.start();
        QProcess &agent = processes.start({QStringLiteral("--background")});
        ASSERT_TRUE(processes.waitForLog(QStringLiteral("APP_START")));
        // The deadline, and the start of a sanitizer build on a busy machine.
        EXPECT_LT(starting.elapsed(), BusDeadline::deadlineMs + 7'000);
        EXPECT_TRUE(processes.limitedAppCloses());
        EXPECT_EQ(agent.state(), QProcess::Running);
        const QStringList silentBuses = processes.logLines(QStringLiteral("BUS_SILENT"));
        ASSERT_EQ(silentBuses.size(), 1);
        EXPECT_TRUE(silentBuses.constFirst().contains(QLatin1String(variable))) << qPrintable(silentBuses.constFirst());
    }
}

} // namespace
