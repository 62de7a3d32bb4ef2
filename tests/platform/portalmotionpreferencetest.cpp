/*
 * Checks how the wish for less motion is derived from the desktop portal's settings, for several
 * desktops, for live changes, without a portal and with an environment override. A fake portal on
 * a private bus answers `Read` from a map that each test fills, and the fixture can also send
 * `SettingChanged`. Portal and preference share one thread, so answers only move while the event
 * loop runs. Tests therefore build the preference after preparing the map or environment, then
 * wait for its questions to be answered before looking at the result.
 */
#include "Platform/linux/portalmotionpreference.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QTest>

#include "support/eventloop.h"

#include <gtest/gtest.h>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString gnome = QStringLiteral("org.gnome.desktop.interface");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString kdeglobals = QStringLiteral("org.kde.kdeglobals.KDE");
const QString animations = QStringLiteral("enable-animations");
const QString reducedMotion = QStringLiteral("reduced-motion");
const QString durationFactor = QStringLiteral("AnimationDurationFactor");

using Key = std::pair<QString, QString>;
using Published = QMap<Key, QVariant>;

// The desktop portal's settings as a desktop's backend publishes them:
// each value wrapped in two variants, as the portal's Read answers, and a
// setting the desktop does not publish refused as not found.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Looked up afresh on every `Read`, so replacing the map affects the next question but tells
    // nobody who has already asked.
    Published published;

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        const auto value = published.constFind({nameSpace, key});
        if (value == published.cend()) {
            // `sendErrorReply` comes from QDBusContext and works only while a D-Bus call is being
            // handled. Once it has been used, QtDBus sends no normal reply, so the empty return
            // value goes nowhere.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // The return type supplies the outer variant and this line the inner one: a published
        // `true` travels as variant(variant(true)), and a reader has to unwrap it twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*value)));
    }
};

class PortalMotionPreferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An override inherited from the environment of the test run would otherwise decide every
        // result here.
        qunsetenv(Platform::PortalMotionPreference::overrideVariable);
        ASSERT_TRUE(m_bus.isRunning());
        agent = m_bus.connect(QStringLiteral("agent"));
        server = m_bus.connect(QStringLiteral("portal"));
        // Exporting the object before claiming the name means that no caller can find the name
        // without the object behind it.
        ASSERT_TRUE(server.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void announce(const Key &setting, const QVariant &value)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        // The value is wrapped once here, unlike the answer of `Read`. `published` is left
        // untouched, so a preference that merely read the setting again would see the old value.
        signal << setting.first << setting.second << QVariant::fromValue(QDBusVariant(value));
        server.send(signal);
    }

    // Waits until the portal has answered every question the agent put to it
    // so far: it answers in order, so a later question's answer comes last.
    void waitForAnswers()
    {
        QDBusMessage probe = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                            portalPath, settingsInterface, QStringLiteral("Read"));
        // This key is never published, so the answer is a refusal; that serves as well, since
        // `isFinished()` is true for errors too.
        probe << gnome << QStringLiteral("probe");
        // Must be asynchronous: the portal's slot runs on this same thread, so a blocking call
        // would wait for an answer that cannot be produced.
        QDBusPendingCallWatcher answered(agent.asyncCall(probe));
        // A failed ASSERT in a helper returns only from the helper; the calling test is marked as
        // failed but runs on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.isFinished(); }, 20'000));
        drainEvents();
    }

    PrivateBus m_bus;
    FakePortal portal;
    // Placeholders, as QDBusConnection cannot be default-constructed; `SetUp` replaces both.
    QDBusConnection server{QStringLiteral("unset")};
    QDBusConnection agent{QStringLiteral("unset")};
};

} // namespace

TEST_F(PortalMotionPreferenceTest, ReadsWhatEachDesktopPublishes)
{
    struct Case
    {
        const char *desktop;
        Published published;
        bool reduce;
    };
    // The settings point in opposite directions: `enable-animations` false asks for less motion,
    // while `reduced-motion` does so at 1. The duration factor arrives as text, and only zero
    // counts: "0" reduces, "0.5" does not. An empty map means every question is refused, which
    // leaves motion on.
    const Case cases[] = {
        {"GNOME, animations on", {{{gnome, animations}, true}}, false},
        {"GNOME, animations off", {{{gnome, animations}, false}}, true},
        {"Plasma 5, animation speed instant", {{{kdeglobals, durationFactor}, QStringLiteral("0")}}, true},
        {"Plasma 5, animations slowed", {{{kdeglobals, durationFactor}, QStringLiteral("0.5")}}, false},
        {"Plasma 5, animation speed never changed", {}, false},
        {"Plasma 6, animation speed instant",
         {{{appearance, reducedMotion}, 1u}, {{kdeglobals, durationFactor}, QStringLiteral("0")}},
         true},
        {"a portal with no preference", {{{appearance, reducedMotion}, 0u}}, false},
        {"a portal asking for less motion", {{{appearance, reducedMotion}, 1u}}, true},
    };
    for (const Case &c : cases) {
        portal.published = c.published;
        // A new preference for each row, so nothing learnt from the previous desktop carries over.
        const Platform::PortalMotionPreference preference(agent);
        waitForAnswers();
        EXPECT_EQ(preference.reduceMotion(), c.reduce) << c.desktop;
    }
}

TEST_F(PortalMotionPreferenceTest, FollowsTheDesktopsChanges)
{
    portal.published = {{{gnome, animations}, true}, {{appearance, reducedMotion}, 0u}};
    Platform::PortalMotionPreference preference(agent);
    waitForAnswers();
    // The first step expects true, so it proves something only if the preference starts out false.
    ASSERT_FALSE(preference.reduceMotion());

    struct Step
    {
        Key setting;
        QVariant value;
        bool reduce;
    };
    // Each step flips the result, and each setting is put back before the other is tried. In the
    // third step animations are on again, so `reduced-motion` at 1 must be enough by itself.
    const Step steps[] = {
        {{gnome, animations}, false, true},
        {{gnome, animations}, true, false},
        {{appearance, reducedMotion}, 1u, true},
        {{appearance, reducedMotion}, 0u, false},
    };
    for (const Step &step : steps) {
        // Announced again until it arrives: the first may come before the
        // subscription has learnt who owns the portal's name.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The check right after sending usually sees the old result; the signal is
                // delivered while `qWaitFor` processes events, and a later round finds the change.
                announce(step.setting, step.value);
                return preference.reduceMotion() == step.reduce;
            },
            10000))
            << step.setting.second.toStdString() << " " << step.value.toString().toStdString();
    }
}

TEST_F(PortalMotionPreferenceTest, WithoutAPortalNothingIsReduced)
{
    // `SetUp` has already claimed the name, so it is given up before the preference exists and its
    // questions find no owner.
    server.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    const Platform::PortalMotionPreference preference(agent);
    // The bus refuses in order: once a later call returns, every refusal of
    // the preference's questions is queued here.
    agent.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    drainEvents();
    EXPECT_FALSE(preference.reduceMotion());
}

TEST_F(PortalMotionPreferenceTest, TheEnvironmentOverridesTheDesktop)
{
    // The desktop asks for less motion here, so the "0" row can pass only if the variable wins
    // over the portal.
    portal.published = {{{gnome, animations}, false}};
    struct Case
    {
        const char *value;
        bool reduce;
    };
    const Case cases[] = {{"1", true}, {"0", false}};
    for (const Case &c : cases) {
        qputenv(Platform::PortalMotionPreference::overrideVariable, c.value);
        const Platform::PortalMotionPreference preference(agent);
        waitForAnswers();
        EXPECT_EQ(preference.reduceMotion(), c.reduce) << c.value;
    }
    // The environment belongs to the whole process, so a leftover value would reach whatever runs
    // next.
    qunsetenv(Platform::PortalMotionPreference::overrideVariable);
}

#include "portalmotionpreferencetest.moc"
