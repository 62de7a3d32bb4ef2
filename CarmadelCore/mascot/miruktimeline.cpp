/*
 * Lays a cue's animations on one time axis and samples them. The constructor fixes each start and
 * the total length; pose then finds the segment for a time and asks its animation, or with reduced
 * motion computes only an opacity.
 */
#include "miruktimeline.h"

#include <algorithm>

MirukTimeline::MirukTimeline(const QStringList &sequence, bool reduceMotion)
    : reducedMotion(reduceMotion)
{
    const QMap<QString, MirukAnimation> &all = MirukAnimation::all();
    qint64 start = 0;
    for (const QString &name : sequence) {
        const auto found = all.constFind(name);
        if (found == all.constEnd())
            continue;
        // peek, wave, goodbye start at 0, 650 and 2250 ms and end at 3550.
        segments.append({*found, start});
        start += found->ms;
    }
    totalMs = reducedMotion ? 2 * reducedFadeMs + reducedHoldMs : start;
}

double MirukTimeline::reducedOpacity(double atMs) const
{
    const double fade = double(reducedFadeMs);
    const double total = double(totalMs);
    if (atMs < fade)
        return std::max(0.0, atMs / fade);
    if (atMs <= total - fade)
        return 1;
    // With a total of 4600 ms, 4450 gives 150 / 300 = 0.5; past the end it stays 0.
    return std::max(0.0, (total - atMs) / fade);
}

MirukTimeline::Frame MirukTimeline::pose(qint64 atMs) const
{
    const double t = double(atMs);
    if (reducedMotion) {
        MirukPose pose;
        pose.o = reducedOpacity(t);
        return {pose, std::nullopt};
    }
    if (segments.isEmpty())
        return {};

    const auto after = std::find_if(segments.cbegin(), segments.cend(),
                                    [t](const Segment &segment) { return double(segment.startMs) > t; });
    // The last segment started by t; a time before the first start uses the first.
    const Segment &segment = after == segments.cbegin() ? segments.first() : *std::prev(after);
    const double progress = (t - double(segment.startMs)) / double(std::max(segment.anim.ms, 1));
    return {segment.anim.pose(std::clamp(progress, 0.0, 1.0)), segment.anim.overlay};
}
