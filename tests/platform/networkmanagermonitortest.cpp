#include "Platform/linux/networkmanagermonitor.h"
#include "privatebus.h"
#include "support/eventloop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");

// NetworkManager's NMState values.
enum : uint {
    // The fixed `uint` type matters on the wire: D-Bus marshals these values as unsigned 32-bit
    // integers, in the property's answer and in the signal alike.
    unknown = 0,
    asleep = 10,
    disconnected = 20,
    disconnecting = 30,
    connecting = 40,
    local = 50,
    site = 60,
    global = 70,
};

// NetworkManager as the monitor meets it on the system bus: its State
// property answered through the properties interface, a little late, and
// each change announced by StateChanged.
class FakeNetworkManager : public QDBusVirtualObject
{
    Q_OBJECT

public:
    FakeNetworkManager(PrivateBus &bus, uint state)
        : m_connection(bus.connect(QStringLiteral("networkmanager")))
        , m_state(state)
    {
        // The object is registered before the name is claimed, so nobody who finds the service by
        // name can meet a missing object.
        EXPECT_TRUE(m_connection.registerVirtualObject(nmPath, this));
        EXPECT_TRUE(m_connection.registerService(nmService));
    }
    ~FakeNetworkManager() override
    {
        m_connection.unregisterService(nmService);
        m_connection.unregisterObject(nmPath);
    }

    void setState(uint state)
    {
        // The value is stored before it is announced, so a `Get` handled after the signal answers
        // with the same state.
        m_state = state;
        QDBusMessage signal = QDBusMessage::createSignal(nmPath, nmService, QStringLiteral("StateChanged"));
        signal << state;
        m_connection.send(signal);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // `value(0)` and `value(1)` yield an invalid QVariant when arguments are missing, so a
        // short or foreign call falls through to the error reply instead of reading past the list.
        const bool stateAsked = message.member() == QLatin1String("Get")
            && message.arguments().value(0).toString() == nmService
            && message.arguments().value(1).toString() == QLatin1String("State");
        const QDBusMessage reply = stateAsked
            ? message.createReply(QVariant::fromValue(QDBusVariant(m_state)))
            : message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), message.member());
        // The 200 ms delay opens a window in which the monitor has asked but has no answer. The
        // timer is tied to `m_context`, which dies with the fake, so a reply still pending at that
        // moment is dropped. Message and connection are captured by copy because the references
        // end with this call.
        QTimer::singleShot(200, &m_context, [reply, connection] { QDBusConnection(connection).send(reply); });
        // True tells QtDBus the message is dealt with; otherwise it would send an error of its own
        // before the delayed reply.
        return true;
    }

private:
    QDBusConnection m_connection;
    uint m_state;
    QObject m_context;
};

class NetworkManagerMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning());
        m_agent = m_bus.connect(QStringLiteral("agent"));
    }

    PrivateBus m_bus;
    // QDBusConnection has no default constructor, so a disconnected placeholder stands here until
    // `SetUp` assigns the real connection.
    QDBusConnection m_agent{QStringLiteral("unset")};
};

} // namespace

TEST_F(NetworkManagerMonitorTest, UsableOnceAConnectionIsUp)
{
    FakeNetworkManager manager(m_bus, global);
    Platform::NetworkManagerMonitor monitor(m_agent);
    QSignalSpy changed(&monitor, &Platform::NetworkMonitor::usableChanged);

    struct Case
    {
        const char *name;
        uint state;
        bool usable;
    };
    // Usable and unusable rows alternate, and the fake starts at `global`, so each row flips the
    // result and must cause a signal. `connecting` (40), for instance, turns the initial true into
    // false, then `local` (50) turns it back.
    const Case cases[] = {
        {"connecting", connecting, false},
        {"local", local, true},
        {"disconnecting", disconnecting, false},
        {"site", site, true},
        {"disconnected", disconnected, false},
        {"global", global, true},
        {"asleep", asleep, false},
        {"unknown", unknown, true},
    };
    for (const Case &c : cases) {
        // Announced again until it arrives: the first may come before the
        // subscription has learnt who owns NetworkManager's name.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                manager.setState(c.state);
                return monitor.isUsable() == c.usable;
            },
            20'000))
            << c.name;
        ASSERT_FALSE(changed.isEmpty()) << c.name;
        // Taking the entry out keeps it from satisfying the next row's check that something was
        // signalled.
        EXPECT_EQ(changed.takeLast().value(0).toBool(), c.usable) << c.name;
    }
}

TEST_F(NetworkManagerMonitorTest, AtStartUpThePathCountsUsableUntilNetworkManagerSaysOtherwise)
{
    {
        // Without NetworkManager the path cannot be told.
        Platform::NetworkManagerMonitor monitor(m_agent);
        QSignalSpy changed(&monitor, &Platform::NetworkMonitor::usableChanged);
        // The bus answers in order: once a later call returns, the refusal of
        // the monitor's question is queued here.
        m_agent.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        drainEvents();
        // A refused question must leave the initial answer alone: no signal, and still usable.
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_TRUE(monitor.isUsable());
    }

    // Built in place because a QObject can be neither copied nor moved; the optional lets the test
    // take the service away and bring it back.
    std::optional<FakeNetworkManager> manager(std::in_place, m_bus, connecting);
    Platform::NetworkManagerMonitor monitor(m_agent);
    QSignalSpy changed(&monitor, &Platform::NetworkMonitor::usableChanged);
    EXPECT_TRUE(monitor.isUsable()) << "before NetworkManager has answered";
    // No `StateChanged` is sent in this test, so this change can only come from the delayed answer
    // to the monitor's own question.
    ASSERT_TRUE(changed.wait(20'000));
    EXPECT_FALSE(monitor.isUsable()) << "still connecting";

    // NetworkManager going away leaves nothing to tell; coming back, it is
    // asked again.
    manager.reset();
    ASSERT_TRUE(changed.wait(20'000));
    EXPECT_TRUE(monitor.isUsable());
    // The new instance starts out `disconnected` without announcing it, so a monitor that did not
    // ask again would stay usable and this wait would time out.
    manager.emplace(m_bus, disconnected);
    ASSERT_TRUE(changed.wait(20'000));
    EXPECT_FALSE(monitor.isUsable());
}

#include "networkmanagermonitortest.moc"
