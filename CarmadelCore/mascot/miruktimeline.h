#pragma once

#include "mirukanimation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The mascot animations of a cue laid end to end. Sampled in milliseconds
// since the overlay appeared, it gives the mascot's pose and the extra layer
// to show. With reduced motion the animations are replaced by a plain fade in,
// hold and fade out.
struct MirukTimeline
{
    struct Segment
    {
        MirukAnimation anim;
        qint64 startMs = 0;

        bool operator==(const Segment &) const = default;
    };

    struct Frame
    {
        MirukPose pose;
        std::optional<QString> overlay;

        bool operator==(const Frame &) const = default;
    };

    static constexpr qint64 reducedFadeMs = 300;
    static constexpr qint64 reducedHoldMs = 4000;

    // Unknown names are skipped without leaving a gap.
    MirukTimeline(const QStringList &sequence, bool reducedMotion);

    QList<Segment> segments;
    qint64 totalMs = 0;
    bool reducedMotion = false;

    // At or past totalMs: the last animation's final pose.
    Frame pose(qint64 atMs) const;

    bool operator==(const MirukTimeline &) const = default;

private:
    double reducedOpacity(double atMs) const;
};
