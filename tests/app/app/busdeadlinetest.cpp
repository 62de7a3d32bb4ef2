// No bus that accepts and never answers holds the start: the real
// executable meets one and enforces its stored limits within seconds.
#include "App/busdeadline.h"

#include "support/carmadelprocesses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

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

// A socket that takes connections into its queue and never answers; with
// `full`, a queue that has no room left, where a connection waits for room.
class SilentSocket
{
public:
    SilentSocket(const QString &path, bool full)
    {
        sockaddr_un name = {};
        name.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(name.sun_path, encoded.constData(), std::size_t(encoded.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_ready = ::bind(m_listener, reinterpret_cast<const sockaddr *>(&name), sizeof name) == 0
            && ::listen(m_listener, full ? 0 : 16) == 0;
        while (full && m_ready) {
            const int queued = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(queued, reinterpret_cast<const sockaddr *>(&name), sizeof name) != 0) {
                ::close(queued);
                break;
            }
            m_queued.push_back(queued);
        }
    }
    ~SilentSocket()
    {
        for (const int queued : m_queued)
            ::close(queued);
        ::close(m_listener);
    }
    SilentSocket(const SilentSocket &) = delete;
    SilentSocket &operator=(const SilentSocket &) = delete;

    bool ready() const { return m_ready; }

private:
    int m_listener = -1;
    bool m_ready = false;
    std::vector<int> m_queued;
};

// `systemctl --user set-environment DBUS_SESSION_BUS_ADDRESS=…` naming a
// socket that accepts and stays silent, the same for the system bus, and a
// socket whose queue is full.
TEST(SilentBus, ABusThatNeverAnswersHoldsNeitherTheStartNorTheLimits)
{
    struct Case
    {
        const char *variable;
        bool full;
    };
    for (const Case &c : {Case{"DBUS_SESSION_BUS_ADDRESS", false}, Case{"DBUS_SYSTEM_BUS_ADDRESS", false},
                          Case{"DBUS_SESSION_BUS_ADDRESS", true}}) {
        SCOPED_TRACE(c.variable);
        SCOPED_TRACE(c.full ? "full queue" : "silent");
        CarmadelProcesses processes(QStringLiteral(CARMADEL_EXECUTABLE));
        const QString socket = processes.path("runtime") + QStringLiteral("/silent-bus");
        const SilentSocket silent(socket, c.full);
        ASSERT_TRUE(silent.ready());
        processes.m_environment.insert(QString::fromLatin1(c.variable), QStringLiteral("unix:path=") + socket);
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
        EXPECT_TRUE(silentBuses.constFirst().contains(QLatin1String(c.variable)))
            << qPrintable(silentBuses.constFirst());
    }
}

} // namespace
