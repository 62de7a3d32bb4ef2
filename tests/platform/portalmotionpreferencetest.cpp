#include "Platform/linux/portalmotionpreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The desktop portal's settings on the private session bus of the test run,
// answering as the portal does: the value wrapped in two variants.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(bool animations) : animations(animations)
    {
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
        bus.registerObject(portalPath, this, QDBusConnection::ExportAllSlots);
        bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override
    {
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    void announce(const QString &nameSpace, const QString &key, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }

    bool animations;
    QDBusConnection bus{QString()};

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        if (nameSpace != QStringLiteral("org.gnome.desktop.interface") || key != QStringLiteral("enable-animations"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    }
};

} // namespace

TEST(PortalMotionPreference, FollowsTheDesktopsAnimationSwitch)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    qunsetenv(Platform::PortalMotionPreference::overrideVariable);
    {
        // Without a portal on the bus nothing is reduced.
        const Platform::PortalMotionPreference preference;
        QTest::qWait(50);
        EXPECT_FALSE(preference.reduceMotion());
    }

    FakePortal portal(false);
    Platform::PortalMotionPreference preference;
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, 10000));

    // Announced again until it arrives: the bus may deliver it before the
    // subscription has learnt who owns the portal's name.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            portal.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
            return !preference.reduceMotion();
        },
        10000));
}

TEST(PortalMotionPreference, TheEnvironmentOverridesTheDesktop)
{
    struct Case { const char *value; bool reduce; };
    const Case cases[] = {{"1", true}, {"0", false}};
    for (const Case &c : cases) {
        qputenv(Platform::PortalMotionPreference::overrideVariable, c.value);
        const Platform::PortalMotionPreference preference;
        EXPECT_EQ(preference.reduceMotion(), c.reduce) << c.value;
    }
    qunsetenv(Platform::PortalMotionPreference::overrideVariable);
}

#include "portalmotionpreferencetest.moc"
