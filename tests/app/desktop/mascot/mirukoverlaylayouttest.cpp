#include "Mascot/mirukoverlaylayout.h"
#include "mascot/miruktimeline.h"

#include <gtest/gtest.h>

namespace Layout = MirukOverlayLayout;

namespace {
QStringList names(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *name : list)
        result.append(QString::fromLatin1(name));
    return result;
}
} // namespace

TEST(MirukOverlayLayout, MascotAndPanelFollowTheImageProportions)
{
    struct Case
    {
        QSizeF image;
        QSize mascot;
        QSize panel;
    };
    const Case cases[] = {
        {{1024, 512}, {340, 170}, {596, 198}},
        {{512, 512}, {170, 170}, {426, 198}},
        {{1000, 300}, {567, 170}, {823, 198}},
        // 0.5 rounds away from zero.
        {{1, 340}, {1, 170}, {257, 198}},
        // A picture without height counts as one unit high.
        {{2, 0}, {340, 170}, {596, 198}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Layout::geometry(c.image), (Layout::Geometry{c.mascot, c.panel})) << c.image.width();
    }
}

TEST(MirukOverlayLayout, ThePanelSitsAtTheBottomRightOfTheFreeArea)
{
    // The free area of a second screen to the right of the first, below a top bar.
    EXPECT_EQ(Layout::panelOrigin(QRect(1920, 32, 1280, 968), QSize(596, 198)), QPoint(1920 + 1280 - 596 - 12, 802));
    EXPECT_EQ(Layout::panelOrigin(QRect(0, 0, 800, 600), QSize(596, 198)), QPoint(192, 402));
}

TEST(MirukOverlayLayout, ScreenUnderThePointerWithFallbacks)
{
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case
    {
        QList<QRect> screens;
        QPoint pointer;
        std::optional<qsizetype> primary;
        std::optional<qsizetype> chosen;
    };
    const Case cases[] = {
        {two, {2000, 500}, 0, 1},   {two, {10, 10}, 1, 0},
        {two, {5000, 5000}, 1, 1},  // off every screen: the primary one
        {two, {5000, 5000}, {}, 0}, // and without one: the first
        {two, {5000, 5000}, 7, 0},  // a primary that is not listed counts as none
        {{}, {0, 0}, {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Layout::targetScreen(c.screens, c.pointer, c.primary), c.chosen)
            << c.pointer.x() << "," << c.pointer.y();
    }
}

TEST(MirukOverlayLayout, BubbleAppearsAfterThePeekAndFadesWithTheGoodbye)
{
    const MirukTimeline full(names({"peek", "wave", "goodbye"}), false);   // peek ends 650, goodbye 2250…3550
    const MirukTimeline noPeek(names({"wave", "goodbye"}), false);         // goodbye 1600…2900
    const MirukTimeline noGoodbye(names({"peek", "idle"}), false);         // 650…3250
    const MirukTimeline peekOnly(names({"peek"}), false);                  // both rules overlap
    const MirukTimeline reduced(names({"peek", "wave", "goodbye"}), true); // 300 in, 4000 hold, 300 out
    struct Case
    {
        const MirukTimeline *timeline;
        qint64 ms;
        double alpha;
    };
    const Case cases[] = {
        {&full, 0, 0},       {&full, 649, 0},      {&full, 650, 0},      {&full, 750, 0.5},     {&full, 850, 1},
        {&full, 2250, 1},    {&full, 2375, 0.5},   {&full, 2500, 0},     {&full, 3549, 0},      {&noPeek, 0, 0},
        {&noPeek, 100, 0.5}, {&noPeek, 200, 1},    {&noPeek, 1725, 0.5}, {&noGoodbye, 3249, 1}, {&peekOnly, 700, 0.25},
        {&reduced, 0, 0},    {&reduced, 150, 0.5}, {&reduced, 2000, 1},  {&reduced, 4450, 0.5}, {&reduced, 4600, 0},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(Layout::bubbleAlpha(*c.timeline, c.ms), c.alpha, 1e-9)
            << "at " << c.ms << " of " << c.timeline->totalMs << (c.timeline->reducedMotion ? " reduced" : "");
    }
}

TEST(MirukOverlayLayout, DismissJumpsToTheGoodbyeOrTheEnd)
{
    EXPECT_EQ(Layout::dismissTargetMs(MirukTimeline(names({"peek", "goodbye", "idle", "goodbye"}), false)),
              650 + 1300 + 2600);
    EXPECT_EQ(Layout::dismissTargetMs(MirukTimeline(names({"peek", "idle"}), false)), 650 + 2600);
    EXPECT_EQ(Layout::dismissTargetMs(MirukTimeline(names({"peek", "wave", "goodbye"}), true)), 4300);
}

TEST(MirukOverlayLayout, ClicksLandOnTheRestingMascotAndTheVisibleBubble)
{
    const QSize view(596, 198);
    const QSize mascot(340, 170);
    const QRect bubble = Layout::bubbleFrame(view, mascot, 80);
    EXPECT_EQ(bubble, QRect(0, 186 - 54 - 80, 250, 80));                     // 0.55 × 170 − 40 above the ground
    EXPECT_EQ(Layout::bubbleFrame(view, mascot, 200).bottom(), 186 - 8 - 1); // never below 8

    struct Case
    {
        QPoint point;
        double alpha;
        bool taken;
    };
    const Case cases[] = {
        {{256, 185}, 0, true},                            // bottom left of the mascot
        {{595, 16}, 0, true},                             // top right of the mascot
        {{400, 10}, 1, false},                            // the transparent strip above the mascot
        {{400, 190}, 1, false},                           // the room under its feet
        {{20, 100}, 0, false},                            // where the hidden bubble would be
        {{20, 100}, 0.05, false},                         // barely visible
        {{20, 100}, 0.06, true},  {{252, 100}, 1, false}, // the gap between bubble and mascot
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Layout::clickRegion(view, mascot, bubble, c.alpha).contains(c.point), c.taken)
            << c.point.x() << "," << c.point.y() << " alpha " << c.alpha;
    }
}
