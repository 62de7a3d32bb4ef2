#pragma once

#include "mirukpose.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One keyframe: a position in the animation (0 = start, 1 = end) and the
// channels it sets. A channel the keyframe leaves unset stays absent.
struct MirukKey
{
    double t = 0;
    std::optional<double> tx = {};
    std::optional<double> ty = {};
    std::optional<double> r = {};
    std::optional<double> s = {};
    std::optional<double> sy = {};
    std::optional<double> o = {};

    bool operator==(const MirukKey &) const = default;
};

// A named mascot animation: a duration and keyframes in increasing t. Each
// channel eases between the keyframes that set it (smoothstep).
struct MirukAnimation
{
    QString name;
    int ms = 0;
    // An extra layer the overlay shows over the mascot while this plays ("zzz").
    std::optional<QString> overlay;
    QList<MirukKey> keys;

    // What a channel that the animation never sets reads as.
    static constexpr MirukPose defaults{};

    // The built-in animations by name, built once.
    static const QMap<QString, MirukAnimation> &all();

    // The pose at a progress, clamped to 0…1.
    MirukPose pose(double progress) const;

    bool operator==(const MirukAnimation &) const = default;
};
