#include "Platform/linux/portalmotionpreference.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include "support/eventloop.h"

#include <gtest/gtest.h>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The desktop portal's settings, answering as the portal does: the value
// wrapped in two variants.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    bool animations = true;

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        const QVariant value = nameSpace == interfaceNamespace && key == animationsKey ? QVariant(animations)
                                                                                        : QVariant(QString());
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
};

class PortalMotionPreferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv(Platform::PortalMotionPreference::overrideVariable);
        ASSERT_TRUE(m_bus.isRunning());
        agent = m_bus.connect(QStringLiteral("agent"));
    }

    void startPortal(bool animations)
    {
        portal.animations = animations;
        server = m_bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(server.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void announce(const QString &key, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << interfaceNamespace << key << QVariant::fromValue(QDBusVariant(value));
        server.send(signal);
    }

    PrivateBus m_bus;
    FakePortal portal;
    QDBusConnection server{QStringLiteral("unset")};
    QDBusConnection agent{QStringLiteral("unset")};
};

// Lets a question the preference put to the bus be answered: the bus answers
// in order, so once a later call returns, the earlier answer is queued here.
void roundTrip(const QDBusConnection &connection)
{
    connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    drainEvents();
}

} // namespace

TEST_F(PortalMotionPreferenceTest, FollowsTheDesktopsAnimationSwitch)
{
    {
        // Without a portal on the bus nothing is reduced.
        const Platform::PortalMotionPreference preference(agent);
        roundTrip(agent);
        EXPECT_FALSE(preference.reduceMotion());
    }

    startPortal(false);
    Platform::PortalMotionPreference preference(agent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, 10000));

    // Announced again until it arrives: the first may come before the
    // subscription has learnt who owns the portal's name.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            announce(animationsKey, true);
            return !preference.reduceMotion();
        },
        10000));
}

TEST_F(PortalMotionPreferenceTest, TheEnvironmentOverridesTheDesktop)
{
    startPortal(false);
    struct Case { const char *value; bool reduce; };
    const Case cases[] = {{"1", true}, {"0", false}};
    for (const Case &c : cases) {
        qputenv(Platform::PortalMotionPreference::overrideVariable, c.value);
        const Platform::PortalMotionPreference preference(agent);
        roundTrip(agent);
        EXPECT_EQ(preference.reduceMotion(), c.reduce) << c.value;
    }
    qunsetenv(Platform::PortalMotionPreference::overrideVariable);
}

#include "portalmotionpreferencetest.moc"
