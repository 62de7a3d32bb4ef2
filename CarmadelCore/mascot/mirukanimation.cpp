#include "mirukanimation.h"

#include <algorithm>

namespace {

struct Channel
{
    std::optional<double> MirukKey::*key;
    double MirukPose::*pose;
};

constexpr Channel channels[] = {
    {&MirukKey::tx, &MirukPose::tx}, {&MirukKey::ty, &MirukPose::ty}, {&MirukKey::r, &MirukPose::r},
    {&MirukKey::s, &MirukPose::s},   {&MirukKey::sy, &MirukPose::sy}, {&MirukKey::o, &MirukPose::o},
};

// One channel at progress x (0…1), from the keyframes that set it: it holds
// its first value before its first keyframe and its last value after its last
// one, and eases (smoothstep) between the pair of keyframes around x.
double channelValue(const QList<MirukKey> &keys, const Channel &channel, double x)
{
    const auto sets = [&](const MirukKey &key) { return (key.*channel.key).has_value(); };
    const auto first = std::find_if(keys.begin(), keys.end(), sets);
    if (first == keys.end())
        return MirukAnimation::defaults.*channel.pose;
    const MirukKey &last = *std::find_if(keys.rbegin(), keys.rend(), sets);
    if (x <= first->t)
        return *(*first.*channel.key);
    if (x >= last.t)
        return *(last.*channel.key);

    const MirukKey *a = &*first;
    for (auto it = std::next(first); it != keys.end(); ++it) {
        if (!sets(*it))
            continue;
        const MirukKey &b = *it;
        if (a->t <= x && x <= b.t) {
            const double span = b.t - a->t;
            const double g = span > 0 ? (x - a->t) / span : 1.0;
            const double from = *(a->*channel.key);
            return from + (*(b.*channel.key) - from) * g * g * (3 - 2 * g);
        }
        a = &b;
    }
    // Keyframes out of order: no pair holds x.
    return *(last.*channel.key);
}

QMap<QString, MirukAnimation> builtIn()
{
    const QList<MirukAnimation> list = {
        // A slow breath.
        {u"idle"_qs,
         2600,
         std::nullopt,
         {{.t = 0, .ty = 0, .s = 1}, {.t = 0.5, .ty = -0.012, .s = 1.008}, {.t = 1, .ty = 0, .s = 1}}},
        // Rises from below the edge, overshoots a little and settles.
        {u"peek"_qs, 650, std::nullopt, {{.t = 0, .ty = 1.05}, {.t = 0.7, .ty = -0.03}, {.t = 1, .ty = 0}}},
        // Rocks left and right twice.
        {u"wave"_qs,
         1600,
         std::nullopt,
         {{.t = 0, .r = 0},
          {.t = 0.15, .r = -6},
          {.t = 0.3, .ty = -0.01, .r = 5},
          {.t = 0.45, .r = -6},
          {.t = 0.6, .ty = -0.01, .r = 5},
          {.t = 0.8, .r = -3},
          {.t = 1, .ty = 0, .r = 0}}},
        // Two small hops with a squash.
        {u"reminder"_qs,
         1400,
         std::nullopt,
         {{.t = 0, .ty = 0, .sy = 1},
          {.t = 0.2, .ty = -0.06, .sy = 1.03},
          {.t = 0.35, .ty = 0, .sy = 0.97},
          {.t = 0.5, .ty = -0.04, .sy = 1.02},
          {.t = 0.65, .ty = 0, .sy = 0.98},
          {.t = 1, .ty = 0, .sy = 1}}},
        // Leans over and sinks a little, with the sleeping letters.
        {u"sleepy"_qs,
         2800,
         u"zzz"_qs,
         {{.t = 0, .ty = 0, .r = 0, .sy = 1},
          {.t = 0.4, .ty = 0.02, .r = 7, .sy = 0.985},
          {.t = 0.7, .ty = 0.025, .r = 6, .sy = 0.98},
          {.t = 1, .ty = 0, .r = 0, .sy = 1}}},
        // A last rock, then slides down and fades out.
        {u"goodbye"_qs,
         1300,
         std::nullopt,
         {{.t = 0, .ty = 0, .r = 0, .o = 1},
          {.t = 0.2, .r = -6},
          {.t = 0.4, .r = 5},
          {.t = 0.55, .ty = -0.03, .r = 0, .o = 1},
          {.t = 1, .ty = 1.05, .o = 0}}},
    };
    QMap<QString, MirukAnimation> map;
    for (const MirukAnimation &animation : list)
        map.insert(animation.name, animation);
    return map;
}

} // namespace

const QMap<QString, MirukAnimation> &MirukAnimation::all()
{
    static const QMap<QString, MirukAnimation> animations = builtIn();
    return animations;
}

MirukPose MirukAnimation::pose(double progress) const
{
    const double x = std::clamp(progress, 0.0, 1.0);
    MirukPose pose;
    for (const Channel &channel : channels)
        pose.*channel.pose = channelValue(keys, channel, x);
    return pose;
}
