#include "mirukharness.h"

#include "Mascot/mirukoverlaylayout.h"
#include "Mascot/mirukpanel.h"
#include "Mascot/mirukscene.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

MirukCue cue(std::initializer_list<const char *> sequence)
{
    MirukCue result{
        5, QStringLiteral("Only 5 minutes left!"), QStringLiteral("Miruk reminds you to save your work."), {}};
    for (const char *name : sequence)
        result.sequence.append(QString::fromLatin1(name));
    return result;
}

// A click where the mascot rests, as the pointer would give it.
void clickMascot(MirukOverlay &overlay)
{
    QTest::mouseClick(overlay.panel(), Qt::LeftButton, {}, QPoint(overlay.panel()->width() - 20, 150));
}

} // namespace

TEST(MirukOverlay, PlaysAtTheBottomRightAndClosesAtTheEndOfTheTimeline)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));

    MirukPanel *panel = h.overlay.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->geometry(), QRect(MirukOverlayLayout::panelOrigin(free, QSize(596, 198)), QSize(596, 198)));
    EXPECT_EQ(panel->accessibleName(),
              QStringLiteral("Miruk reminder: Only 5 minutes left! Miruk reminds you to save your work."));
    EXPECT_EQ(panel->scene().bubbleAlpha(), 0);
    EXPECT_EQ(h.time.activeTimerCount(), 1);

    h.time.advance(3.54);
    EXPECT_TRUE(h.overlay.isPlaying());
    h.time.advance(0.04); // the first frame at or after 3550 ms
    EXPECT_FALSE(h.overlay.isPlaying());
    EXPECT_EQ(h.time.activeTimerCount(), 0); // nothing runs while idle
}

// As it breathes, rocks, hops and sinks, the mascot's feet and shadow stay
// above the panel's bottom edge, the bottom of the screen's free area: only
// the entrance and the goodbye slide through it.
TEST(MirukOverlay, TheFeetStayOnScreenAsTheMascotMoves)
{
    const std::optional<MirukPicture> picture = MirukPicture::load();
    ASSERT_TRUE(picture);
    MirukScene scene(*picture, 1, QStringLiteral("Title"), QStringLiteral("Message"));
    for (const char *name : {"idle", "wave", "reminder", "sleepy"}) {
        const MirukTimeline timeline({QString::fromLatin1(name)}, false);
        for (qint64 ms = 0; ms <= timeline.totalMs; ms += 10) {
            scene.setFrame(timeline.pose(ms), 0);
            QImage frame(scene.size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            scene.paint(painter);
            painter.end();
            int touched = 0;
            for (int x = 0; x < frame.width(); ++x)
                touched += qAlpha(frame.pixel(x, frame.height() - 1)) != 0;
            ASSERT_EQ(touched, 0) << name << " at " << ms << " ms";
        }
    }
}

TEST(MirukOverlay, ASecondCueReplacesTheFirstFromItsStart)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    h.time.advance(1);
    clickMascot(h.overlay);
    ASSERT_TRUE(h.overlay.play(cue({"peek", "idle", "goodbye"})));

    EXPECT_EQ(h.overlay.elapsedMs(), 0);
    EXPECT_EQ(h.overlay.timeline().totalMs, 650 + 2600 + 1300);
    EXPECT_EQ(h.time.activeTimerCount(), 1);
    // The click of the first cue does not count for the second.
    clickMascot(h.overlay);
    EXPECT_EQ(h.overlay.elapsedMs(), 650 + 2600);
}

TEST(MirukOverlay, AClickJumpsToTheGoodbyeOnce)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    h.time.advance(0.3); // during the peek
    clickMascot(h.overlay);
    h.overlay.tick();
    const qint64 goodbye = 650 + 1600;
    EXPECT_EQ(h.overlay.elapsedMs(), goodbye);
    EXPECT_EQ(h.overlay.panel()->scene().pose(), h.overlay.timeline().pose(goodbye).pose);

    clickMascot(h.overlay); // changes nothing
    EXPECT_EQ(h.overlay.elapsedMs(), goodbye);
}

TEST(MirukOverlay, AClickDuringTheGoodbyeDoesNotJump)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    h.time.advance(2.5);
    const qint64 before = h.overlay.elapsedMs();
    clickMascot(h.overlay);
    EXPECT_EQ(h.overlay.elapsedMs(), before);
}

TEST(MirukOverlay, WithoutAGoodbyeAClickEndsTheOverlay)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "idle"})));
    h.time.advance(1);
    clickMascot(h.overlay);
    h.overlay.tick();
    EXPECT_FALSE(h.overlay.isPlaying());
}

TEST(MirukOverlay, ClicksOffTheMascotAndTheHiddenBubblePassThrough)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    h.time.advance(0.3); // the bubble is still hidden
    QTest::mouseClick(h.overlay.panel(), Qt::LeftButton, {}, QPoint(20, 100));
    QTest::mouseClick(h.overlay.panel(), Qt::LeftButton, {}, QPoint(400, 5));
    h.time.advance(1);
    EXPECT_EQ(h.overlay.elapsedMs(), 1300);

    // Once shown, the bubble takes the click.
    QTest::mouseClick(h.overlay.panel(), Qt::LeftButton, {}, h.overlay.panel()->scene().bubbleFrame().center());
    EXPECT_EQ(h.overlay.elapsedMs(), 2250);
}

TEST(MirukOverlay, ReducedMotionFadesTheNeutralMascotInAndOut)
{
    MirukHarness h;
    h.motion.setReduceMotion(true);
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    EXPECT_EQ(h.overlay.timeline().totalMs, 4600);

    h.time.advance(1);
    const MirukScene &scene = h.overlay.panel()->scene();
    EXPECT_EQ(scene.pose(), MirukPose{});
    EXPECT_EQ(scene.bubbleAlpha(), 1);

    clickMascot(h.overlay);
    EXPECT_EQ(h.overlay.elapsedMs(), 4300);
    h.time.advance(0.15);
    EXPECT_NEAR(h.overlay.panel()->scene().pose().o, 0.5, 0.06);
    EXPECT_EQ(h.overlay.panel()->scene().bubbleAlpha(), h.overlay.panel()->scene().pose().o);
}

TEST(MirukOverlay, WithoutThePictureNothingIsShown)
{
    MirukHarness h({QStringLiteral(":/mascot/missing.svg")});
    EXPECT_FALSE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    EXPECT_FALSE(h.overlay.isPlaying());
    EXPECT_EQ(h.time.activeTimerCount(), 0);
    // Idle: both are harmless.
    h.overlay.requestDismiss();
    h.overlay.finish();
}

TEST(MirukOverlay, DrawsTheMascotRisingIntoViewAndTheBubbleBesideIt)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    MirukPanel *panel = h.overlay.panel();
    const QRect mascot = MirukOverlayLayout::mascotBox(panel->size(), panel->scene().geometry().mascot);
    const QRect bubble = panel->scene().bubbleFrame();
    auto opaqueIn = [&](const QRect &area) {
        const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        return opaque;
    };

    // At first the mascot waits below the bottom edge and the bubble is hidden.
    EXPECT_EQ(opaqueIn(mascot), 0);
    EXPECT_EQ(opaqueIn(bubble), 0);
    h.time.advance(1.2);
    EXPECT_GT(opaqueIn(mascot), mascot.width() * mascot.height() / 10);
    EXPECT_GT(opaqueIn(bubble), bubble.width() * bubble.height() * 9 / 10);
}

TEST(MirukOverlay, TheInputShapeFollowsTheBubbleAndIsSentOnlyWhenItChanges)
{
    MirukHarness h;
    ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
    const MirukPanel *panel = h.overlay.panel();
    const QRegion mascot = MirukOverlayLayout::mascotBox(panel->size(), panel->scene().geometry().mascot);
    const QRegion withBubble = mascot + panel->scene().bubbleFrame();

    h.time.advance(4);
    EXPECT_EQ(h.windowShape.inputShapes(), (QList<QRegion>{mascot, withBubble, mascot}));
}

// Where the display cannot blend a window's clear pixels with what lies
// behind (X11 without a compositing manager), they would show black: the
// panel is cut to what each frame draws, and only there.
TEST(MirukOverlay, WhereTheDisplayCannotShowThroughThePanelIsCutToWhatEachFrameDraws)
{
    for (const bool showsThrough : {true, false}) {
        SCOPED_TRACE(showsThrough ? "composited" : "not composited");
        MirukHarness h;
        h.windowShape.setShowsThroughClearPixels(showsThrough);
        ASSERT_TRUE(h.overlay.play(cue({"peek", "wave", "goodbye"})));
        const MirukPanel *panel = h.overlay.panel();
        const QRect mascot = MirukOverlayLayout::mascotBox(panel->size(), panel->scene().geometry().mascot);
        const QRect bubble = panel->scene().bubbleFrame();
        h.time.advance(1.2);
        const QList<QRegion> &cuts = h.windowShape.visibleShapes();
        if (showsThrough) {
            EXPECT_TRUE(cuts.isEmpty());
            continue;
        }
        ASSERT_GE(cuts.size(), 2);
        // At first the mascot waits below the bottom edge: nothing is seen.
        EXPECT_TRUE(cuts.constFirst().isEmpty());
        // Risen, with its bubble: both are seen, the space around them is not.
        const QRegion risen = cuts.constLast();
        EXPECT_TRUE(risen.contains(bubble.center()));
        EXPECT_TRUE(risen.contains(mascot.center()));
        EXPECT_FALSE(risen.intersects(QRect(0, 0, bubble.right(), bubble.top())));
    }
}
