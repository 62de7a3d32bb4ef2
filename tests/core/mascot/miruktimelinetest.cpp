/*
 * Checks the mascot's motion in two layers. An animation turns a progress from 0 to 1 into a pose,
 * easing each channel between its own keyframes. A timeline lays named animations end to end,
 * finds the one playing at a given millisecond and samples it, adding an overlay text where there
 * is one. With reduced motion the timeline only fades in and out.
 */
#include "mascot/miruktimeline.h"

#include <gtest/gtest.h>

namespace {

// The eased values are computed doubles, so the channels are compared within a tolerance.
void expectPose(const MirukPose &actual, const MirukPose &expected, const std::string &where)
{
    constexpr double tolerance = 1e-9;
    EXPECT_NEAR(actual.tx, expected.tx, tolerance) << where;
    EXPECT_NEAR(actual.ty, expected.ty, tolerance) << where;
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.s, expected.s, tolerance) << where;
    EXPECT_NEAR(actual.sy, expected.sy, tolerance) << where;
    EXPECT_NEAR(actual.o, expected.o, tolerance) << where;
}

// An unknown name gives a default animation instead of an error.
MirukAnimation animation(const char *name)
{
    return MirukAnimation::all().value(QString::fromLatin1(name));
}

} // namespace

TEST(MirukAnimation, PosesEaseBetweenTheKeyframesThatSetAChannel)
{
    struct Case
    {
        const char *name;
        double progress;
        // Cases name only the channels that differ from the neutral pose.
        MirukPose pose;
    };
    // The easing is 3g² - 2g³. For "wave" at 0.1, g is 0.1 / 0.15 = 2/3, which gives 20/27, the
    // 0.7407… in the case. For "peek" at 0.35, halfway to 0.7, the value is the middle of 1.05 and
    // -0.03, that is 0.51.
    const Case cases[] = {
        // Channels an animation never sets keep their neutral value.
        {"idle", 0.5, {.ty = -0.012, .s = 1.008}},
        {"idle", 0.25, {.ty = -0.006, .s = 1.004}},
        // Halfway between 0 and −6: g = 0.5 eases to exactly half.
        {"wave", 0.075, {.ty = -0.01, .r = -3}},
        // A channel holds its first value before its first keyframe.
        {"wave", 0.1, {.ty = -0.01, .r = -6 * 0.7407407407407407}},
        {"wave", 1, {}},
        {"peek", 0, {.ty = 1.05}},
        {"peek", 0.7, {.ty = -0.03}},
        {"peek", 0.35, {.ty = 0.51}},
        {"reminder", 0.2, {.ty = -0.06, .sy = 1.03}},
        {"sleepy", 0.4, {.ty = 0.02, .r = 7, .sy = 0.985}},
        {"goodbye", 0.775, {.ty = 0.51, .o = 0.5}},
        {"goodbye", 1, {.ty = 1.05, .o = 0}},
        // Progress is clamped to 0…1.
        {"goodbye", 7, {.ty = 1.05, .o = 0}},
        {"peek", -3, {.ty = 1.05}},
    };
    for (const Case &c : cases)
        expectPose(animation(c.name).pose(c.progress), c.pose, c.name + (" @ " + std::to_string(c.progress)));
}

TEST(MirukAnimation, KeyframesOutOfOrderGiveTheLastValue)
{
    // The keyframe at 0.5 is listed last. At 0.7 it has passed and its 3 holds, though the one at
    // 0.8 is still ahead; at 0.4 the pair 0 and 0.8 applies, and halfway between 1 and 2 is 1.5.
    const MirukAnimation odd{u"odd"_qs, 100, std::nullopt, {{.t = 0, .r = 1}, {.t = 0.8, .r = 2}, {.t = 0.5, .r = 3}}};
    EXPECT_DOUBLE_EQ(odd.pose(0.7).r, 3);
    EXPECT_DOUBLE_EQ(odd.pose(0.4).r, 1.5);
}

TEST(MirukTimeline, CueSequencesStartEndToEnd)
{
    struct Case
    {
        QStringList sequence;
        QList<qint64> starts;
        qint64 totalMs;
    };
    // A start is the sum of the lengths before it: "peek" lasts 650 ms and "wave" 1600, so
    // "goodbye" starts at 2250 and, with its 1300, ends at 3550. The unknown "dance" gets no
    // segment, so "idle" follows at 650.
    const Case cases[] = {
        {{"peek", "wave", "goodbye"}, {0, 650, 2250}, 3550},
        {{"peek", "sleepy", "idle", "goodbye"}, {0, 650, 3450, 6050}, 7350},
        {{"peek", "wave", "idle", "goodbye"}, {0, 650, 2250, 4850}, 6150},
        {{"peek", "reminder", "idle", "goodbye"}, {0, 650, 2050, 4650}, 5950},
        // Unknown names leave no gap.
        {{"peek", "dance", "idle"}, {0, 650}, 3250},
        {{}, {}, 0},
    };
    for (const Case &c : cases) {
        const MirukTimeline timeline(c.sequence, false);
        QList<qint64> starts;
        for (const MirukTimeline::Segment &segment : timeline.segments)
            starts.append(segment.startMs);
        EXPECT_EQ(starts, c.starts) << c.sequence.join(',').toStdString();
        EXPECT_EQ(timeline.totalMs, c.totalMs) << c.sequence.join(',').toStdString();
    }
}

TEST(MirukTimeline, SamplesTheSegmentPlayingAtATime)
{
    const MirukTimeline timeline({"peek", "sleepy", "idle", "goodbye"}, false);
    struct Case
    {
        qint64 atMs;
        MirukPose pose;
        std::optional<QString> overlay;
    };
    // A boundary belongs to the segment that begins there, so 650 is already "sleepy" at 0. Within
    // a segment, progress is elapsed time over length: 455 / 650 = 0.7 and 1120 / 2800 = 0.4.
    // Times before the start hold the first pose, times past the end the last one.
    const Case cases[] = {
        {-10, animation("peek").pose(0), {}},
        {0, animation("peek").pose(0), {}},
        {455, animation("peek").pose(0.7), {}},
        {650, animation("sleepy").pose(0), u"zzz"_qs},
        {650 + 1120, animation("sleepy").pose(0.4), u"zzz"_qs},
        {3450, animation("idle").pose(0), {}},
        {6050 + 650, animation("goodbye").pose(0.5), {}},
        {7350, animation("goodbye").pose(1), {}},
        {90000, animation("goodbye").pose(1), {}},
    };
    for (const Case &c : cases) {
        const MirukTimeline::Frame frame = timeline.pose(c.atMs);
        expectPose(frame.pose, c.pose, std::to_string(c.atMs));
        EXPECT_EQ(frame.overlay, c.overlay) << c.atMs;
    }
}

TEST(MirukTimeline, EmptySequenceIsNeutral)
{
    // Without segments there is nothing to sample, so times before, at and after 0 all give the
    // default frame.
    const MirukTimeline timeline({}, false);
    for (qint64 atMs : {-5, 0, 1000})
        EXPECT_EQ(timeline.pose(atMs), MirukTimeline::Frame{}) << atMs;
}

TEST(MirukTimeline, ReducedMotionOnlyFades)
{
    const MirukTimeline timeline({"peek", "sleepy", "goodbye"}, true);
    // The length is fixed here: these animations would add up to 4750 ms, and the empty sequence
    // below gives 4600 as well.
    EXPECT_EQ(timeline.totalMs, 4600);
    EXPECT_EQ(timeline.segments.size(), 3);
    EXPECT_EQ(MirukTimeline({}, true).totalMs, 4600);

    struct Case
    {
        qint64 atMs;
        double opacity;
    };
    // Opacity rises over the first 300 ms and falls over the last 300, from 4300 to 4600. The ramp
    // is linear, not eased: at 299 ms it is 299/300.
    const Case cases[] = {
        {-600, 0}, {-1, 0},   {0, 0},      {150, 0.5}, {299, 299.0 / 300}, {300, 1},
        {2000, 1}, {4300, 1}, {4450, 0.5}, {4600, 0},  {10000, 0},
    };
    for (const Case &c : cases) {
        const MirukTimeline::Frame frame = timeline.pose(c.atMs);
        // Only the opacity is set, so the comparison also demands that position, rotation and
        // scale stay neutral.
        expectPose(frame.pose, {.o = c.opacity}, std::to_string(c.atMs));
        EXPECT_EQ(frame.overlay, std::nullopt) << c.atMs;
    }
}
