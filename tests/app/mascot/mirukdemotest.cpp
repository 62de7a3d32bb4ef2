/*
 * Plays the demo on a harness with a hand-driven clock and checks how its length is chosen, when
 * it ends and with which exit value. The finished signal carries 0 after a normal run and 1 when
 * there is no picture to show.
 */
#include "mirukharness.h"

#include "Mascot/mirukdemo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(MirukDemo, MinutesComeFromTheArgumentOrDefaultToFive)
{
    struct Case { std::optional<QString> argument; int minutes; };
    const Case cases[] = {
        {std::nullopt, 5}, {QStringLiteral("1"), 1}, {QStringLiteral("10"), 10},
        {QStringLiteral("one"), 5}, {QStringLiteral("2.5"), 5}, {QStringLiteral(""), 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MirukDemo::minutesFrom(c.argument), c.minutes) << c.argument.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(MirukDemo, PlaysTheCueAndEndsHalfASecondAfterItsTimeline)
{
    MirukHarness h;
    MirukDemo demo(h.overlay, h.time);
    QSignalSpy finished(&demo, &MirukDemo::finished);
    demo.start(1);
    ASSERT_TRUE(h.overlay.isPlaying());
    const double length = double(h.overlay.timeline().totalMs) / 1000;
    EXPECT_EQ(h.overlay.timeline(), MirukTimeline(MirukCue::macLocalized(1, 60).sequence, false));

    // A click that ends the animation early does not bring the end forward.
    h.overlay.requestDismiss();
    // Stops a hundredth of a second before the end and then takes that last step, which pins the
    // signal to length plus endDelay.
    h.time.advance(length + MirukDemo::endDelay - 0.01);
    EXPECT_TRUE(finished.isEmpty());
    h.time.advance(0.01);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 0);
}

TEST(MirukDemo, WithoutAPictureItEndsWithOne)
{
    MirukHarness h(QStringList{});
    MirukDemo demo(h.overlay, h.time);
    QSignalSpy finished(&demo, &MirukDemo::finished);
    // Capturing starts before start(), so the message is caught whether start() or the zero step
    // of the clock writes it.
    testing::internal::CaptureStderr();
    demo.start(5);
    h.time.advance(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Không hiện được Miruk\n");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 1);
}
