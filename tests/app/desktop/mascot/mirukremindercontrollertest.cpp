#include "mirukharness.h"

#include "Mascot/mirukremindercontroller.h"
#include "base/settingskeys.h"
#include "rules/childstate.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A child computer whose extra time ends ten minutes from the start, when its
// manual lock returns. Reminders go out as notifications (the microphone is
// in use) unless a test says otherwise, so each one given is easy to see.
class MirukReminderScheduler : public ::testing::Test
{
protected:
    MirukReminderScheduler()
    {
        h.audio.setInUse(true);
        state.manualLock = true;
        state.tempAllowedUntil = lockAt;
    }

    std::unique_ptr<MirukReminderController> makeController()
    {
        return std::make_unique<MirukReminderController>(h.settings, h.time, h.time, h.delivery);
    }

    // One enforcement pass; the wake timer runs the next one.
    void evaluate()
    {
        controller->evaluate(state, active, screenAvailable, [this] { evaluate(); });
        Platform::VirtualTime::settle();
    }

    // Moves the clock to `seconds` before the lock moment (negative: after).
    void advanceTo(double secondsBefore)
    {
        h.time.advance(lockAt.epochSeconds() - secondsBefore - h.time.now().epochSeconds());
    }

    // The milestones notified so far, in order.
    QList<int> given() const
    {
        QList<int> milestones;
        for (const auto &posted : h.notifier.posted())
            milestones.append(QStringView(posted.identifier).mid(QStringLiteral("miruk-").size()).toInt());
        return milestones;
    }

    QStringList firedKeys() const
    {
        const std::optional<QByteArray> stored = h.settings.data(SettingsKeys::mirukFired);
        return stored ? MirukFiredStore::decode(*stored).value_or(MirukFiredStore{}).keys.keys() : QStringList{};
    }

    QString key(int milestone) const
    {
        return QStringLiteral("temp@%1#%2").arg(lockAt.wholeEpochSeconds()).arg(milestone);
    }

    MirukHarness h;
    const Date lockAt = h.time.now() + 600;
    ChildState state;
    bool active = true;
    bool screenAvailable = true;
    std::unique_ptr<MirukReminderController> controller = makeController();
};

} // namespace

TEST_F(MirukReminderScheduler, EachMilestoneIsGivenOnceOnTime)
{
    evaluate();
    EXPECT_EQ(given(), QList<int>{10});
    // Another pass within the same second finds the reminder recorded.
    evaluate();
    EXPECT_EQ(given(), QList<int>{10});
    EXPECT_NEAR(*h.time.nextDue(), 300.3, 1e-9);

    advanceTo(0);
    EXPECT_EQ(given(), (QList<int>{10, 5, 1}));
    advanceTo(-1);
    EXPECT_EQ(given(), (QList<int>{10, 5, 1, 0}));
    EXPECT_FALSE(controller->hasPendingWake());
}

TEST_F(MirukReminderScheduler, ARestartBetweenFiveAndOneGivesOnlyTheOneMinuteReminder)
{
    advanceTo(300);
    evaluate();
    EXPECT_EQ(given(), QList<int>{5});

    controller.reset();
    advanceTo(200);
    controller = makeController();
    evaluate();
    EXPECT_EQ(given(), QList<int>{5});
    EXPECT_NEAR(*h.time.nextDue(), 140.3, 1e-9);

    advanceTo(59);
    EXPECT_EQ(given(), (QList<int>{5, 1}));
}

TEST_F(MirukReminderScheduler, AReminderDueWhileTheScreenIsLockedIsRecordedAndNeverShown)
{
    screenAvailable = false;
    advanceTo(300);
    evaluate();
    EXPECT_EQ(h.audio.probes(), 0);
    EXPECT_TRUE(h.notifier.posted().isEmpty());
    EXPECT_FALSE(h.overlay.isPlaying());
    EXPECT_EQ(firedKeys(), (QStringList{key(10), key(5)}));

    screenAvailable = true;
    advanceTo(59);
    EXPECT_EQ(given(), QList<int>{1});
}

struct GraceCase
{
    double secondsAfter;
    bool paused;
    bool given;
};

void PrintTo(const GraceCase &c, std::ostream *out)
{
    *out << c.secondsAfter << " s after" << (c.paused ? ", paused" : "");
}

class MirukReminderGrace : public MirukReminderScheduler, public ::testing::WithParamInterface<GraceCase>
{};

TEST_P(MirukReminderGrace, TheBreakReminderComesWithinNinetySecondsWhileLocked)
{
    // Seen once before the lock moment, with the earlier milestones given.
    advanceTo(30);
    controller->evaluate(state, true, false, [] {});
    advanceTo(-GetParam().secondsAfter);
    state.paused = GetParam().paused;

    evaluate();
    EXPECT_EQ(given(), GetParam().given ? QList<int>{0} : QList<int>{});
    EXPECT_FALSE(controller->hasPendingWake());
}

INSTANTIATE_TEST_SUITE_P(AfterTheLockMoment, MirukReminderGrace,
                         ::testing::Values(GraceCase{60, false, true}, GraceCase{90, false, true},
                                           GraceCase{91, false, false}, GraceCase{60, true, false}),
                         [](const ::testing::TestParamInfo<GraceCase> &instance) {
                             return std::to_string(int(instance.param.secondsAfter)) + "s"
                                 + (instance.param.paused ? "Paused" : "Locked");
                         });

TEST_F(MirukReminderScheduler, TheWakeTimerWaitsAtLeastOneSecond)
{
    screenAvailable = false;
    // The timer fires 0.3 s into the next milestone's second, never sooner
    // than a second from now.
    struct Case
    {
        double later;
        double lockIn;
        double delay;
    };
    // At 0.4 s into a second, now counts as that second and the next
    // milestone is 0.6 s away.
    const Case cases[] = {{0, 600, 300.3}, {0.4, 300.6, 1}};
    for (const Case &c : cases) {
        h.time.advance(c.later);
        state.tempAllowedUntil = h.time.now() + c.lockIn;
        evaluate();
        EXPECT_NEAR(*h.time.nextDue(), c.delay, 1e-9) << c.lockIn;
    }
}

// A grant of whole minutes counts whole minutes down, whatever fraction of a
// second it was given at: the lock moment and now are rounded alike.
TEST_F(MirukReminderScheduler, AShortGrantShowsItsOwnMinutesAtAnyFractionOfASecond)
{
    const MirukCue twoMinutes = MirukCue::macLocalized(5, 120);
    for (const double fraction : {0.0, 0.2, 0.49, 0.5, 0.6, 0.99}) {
        MirukHarness world;
        world.audio.setInUse(true);
        world.time.advance(fraction);
        state.tempAllowedUntil = world.time.now() + 120;
        MirukReminderController reminders(world.settings, world.time, world.time, world.delivery);
        reminders.evaluate(state, true, true, [] {});
        Platform::VirtualTime::settle();

        ASSERT_EQ(world.notifier.posted().size(), 1) << fraction;
        EXPECT_EQ(world.notifier.posted().constFirst().title, twoMinutes.title) << fraction;
    }
}

TEST_F(MirukReminderScheduler, TheMicrophoneOrAMissingOverlayTurnsTheReminderIntoAQuietNotification)
{
    struct Case
    {
        bool microphone;
        bool picture;
        bool overlay;
    };
    const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const Case &c : cases) {
        MirukHarness world(c.picture ? MirukPicture::standardLocations() : QStringList{});
        world.audio.setInUse(c.microphone);
        MirukReminderController reminders(world.settings, world.time, world.time, world.delivery);
        reminders.evaluate(state, true, true, [] {});

        const MirukCue cue = MirukCue::macLocalized(10, 600);
        EXPECT_EQ(world.overlay.isPlaying(), c.overlay) << c.microphone << c.picture;
        const QList<Platform::FakeNotifier::Posted> quiet{
            {QStringLiteral("miruk-10"), cue.title, cue.message, Platform::Notifier::Sound::none}};
        EXPECT_EQ(world.notifier.posted(), c.overlay ? QList<Platform::FakeNotifier::Posted>{} : quiet)
            << c.microphone << c.picture;
    }
}

// The platform without windows (no display opened) gives no overlay: the
// reminder recorded as given is the notification, whatever the microphone.
TEST_F(MirukReminderScheduler, WithoutWindowsTheReminderIsAQuietNotification)
{
    h.audio.setInUse(false);
    MirukDelivery windowless(h.audio, nullptr, h.notifier);
    MirukReminderController reminders(h.settings, h.time, h.time, windowless);
    reminders.evaluate(state, true, true, [] {});
    Platform::VirtualTime::settle();

    const MirukCue cue = MirukCue::macLocalized(10, 600);
    EXPECT_EQ(h.notifier.posted(),
              (QList<Platform::FakeNotifier::Posted>{
                  {QStringLiteral("miruk-10"), cue.title, cue.message, Platform::Notifier::Sound::none}}));
    EXPECT_EQ(h.audio.probes(), 0);
    EXPECT_FALSE(h.overlay.isPlaying());
    EXPECT_EQ(firedKeys(), QStringList{key(10)});
}

TEST_F(MirukReminderScheduler, DisabledRemindersGiveNothingAndArmNothing)
{
    controller->updateSettings(
        QJsonObject{{QStringLiteral("reminderSettings"), QJsonObject{{QStringLiteral("mascotEnabled"), false}}}});
    evaluate();
    EXPECT_EQ(h.audio.probes(), 0);
    EXPECT_FALSE(controller->hasPendingWake());
    EXPECT_FALSE(h.settings.contains(SettingsKeys::mirukFired));
}

TEST_F(MirukReminderScheduler, NotActiveDropsTheWakeTimer)
{
    evaluate();
    ASSERT_TRUE(controller->hasPendingWake());
    active = false;
    advanceTo(290);
    evaluate();
    EXPECT_FALSE(controller->hasPendingWake());
    EXPECT_EQ(given(), QList<int>{10});
}

TEST_F(MirukReminderScheduler, StopClosesTheOverlayAndDropsAReminderWaitingForTheMicrophone)
{
    h.audio.setInUse(false);
    evaluate();
    ASSERT_TRUE(h.overlay.isPlaying());
    controller->stop();
    EXPECT_FALSE(h.overlay.isPlaying());
    EXPECT_EQ(h.time.activeTimerCount(), 0);

    // The agent's next pass finds the five-minute reminder due; the probe lags.
    h.audio.hold();
    advanceTo(299);
    evaluate();
    EXPECT_EQ(h.audio.probes(), 2);
    controller->stop();
    h.audio.release();
    Platform::VirtualTime::settle();
    EXPECT_FALSE(h.overlay.isPlaying());
    EXPECT_TRUE(h.notifier.posted().isEmpty());
}

TEST_F(MirukReminderScheduler, PolicySettingsAreKeptAcrossRestartsAndOnlyReplacedByAValue)
{
    const QJsonObject off{{QStringLiteral("mascotEnabled"), false}};
    const QJsonArray rows{QJsonObject{{QStringLiteral("isEnabled"), true}, {QStringLiteral("timeOffsetMinutes"), 3}}};
    struct Case
    {
        QJsonObject policy;
        MirukReminderSettings expected;
        std::optional<QByteArray> stored;
    };
    const Case cases[] = {
        {{}, MirukReminderSettings::standard(), std::nullopt},
        {{{QStringLiteral("reminderSettings"), off}},
         MirukReminderSettings::off(),
         QByteArray(R"({"mascotEnabled":false})")},
        // Missing or null: the settings stay as they were.
        {{{QStringLiteral("other"), 1}}, MirukReminderSettings::off(), QByteArray(R"({"mascotEnabled":false})")},
        {{{QStringLiteral("reminderSettings"), QJsonValue::Null}},
         MirukReminderSettings::off(),
         QByteArray(R"({"mascotEnabled":false})")},
        {{{QStringLiteral("reminderSettings"), rows}},
         MirukReminderSettings(true, {3, 0}),
         QByteArray(R"([{"isEnabled":true,"timeOffsetMinutes":3}])")},
        // A bare value is kept as it came; it reads as the standard settings.
        {{{QStringLiteral("reminderSettings"), 7}}, MirukReminderSettings::standard(), QByteArray("7")},
    };
    for (const Case &c : cases) {
        controller->updateSettings(c.policy);
        const QByteArray policy = QJsonDocument(c.policy).toJson(QJsonDocument::Compact);
        EXPECT_EQ(controller->settings(), c.expected) << policy.constData();
        EXPECT_EQ(h.settings.data(SettingsKeys::mirukSettings), c.stored) << policy.constData();
        EXPECT_EQ(MirukReminderController::loadSettings(h.settings), c.expected) << policy.constData();
    }

    h.settings.setData(SettingsKeys::mirukSettings, QByteArray("{not json"));
    EXPECT_EQ(makeController()->settings(), MirukReminderSettings::standard());
}
