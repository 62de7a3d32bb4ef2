/*
 * Works out where the overlay's parts go and how visible the bubble is, as functions of their
 * arguments alone, with no widget or state involved. Positions inside the panel are measured from
 * groundY(), the line on which the mascot stands. The timing functions look up the peek and
 * goodbye segments by name in the timeline.
 */
#include "mirukoverlaylayout.h"

#include "mascot/miruktimeline.h"

#include <algorithm>
#include <cmath>

namespace MirukOverlayLayout {

namespace {
const QString peekName = QStringLiteral("peek");
const QString goodbyeName = QStringLiteral("goodbye");

// Without a peek segment the end is 0, so the bubble starts to rise at once.
qint64 peekEndMs(const MirukTimeline &timeline)
{
    for (const MirukTimeline::Segment &segment : timeline.segments) {
        if (segment.anim.name == peekName)
            return segment.startMs + segment.anim.ms;
    }
    return 0;
}

// Searched from the back, so the last goodbye counts; without one, the end of the timeline stands
// in.
qint64 goodbyeStartMs(const MirukTimeline &timeline)
{
    for (auto segment = timeline.segments.crbegin(); segment != timeline.segments.crend(); ++segment) {
        if (segment->anim.name == goodbyeName)
            return segment->startMs;
    }
    return timeline.totalMs;
}
} // namespace

Geometry geometry(QSizeF image)
{
    // Keeps the picture's proportions: one of 300 by 600 becomes half as wide as mascotHeight. The
    // lower bound of 1 avoids a division by zero for an empty picture.
    const double width = image.width() * mascotHeight / std::max(image.height(), 1.0);
    const QSize mascot(int(std::lround(width)), mascotHeight);
    return {mascot, QSize(panelExtraWidth + mascot.width(), panelHeight)};
}

QPoint panelOrigin(const QRect &availableGeometry, QSize panel)
{
    // The margin applies to the right edge only; the panel's bottom is flush with the available
    // area.
    return {availableGeometry.x() + availableGeometry.width() - panel.width() - screenMargin,
            availableGeometry.y() + availableGeometry.height() - panel.height()};
}

int groundY(QSize view)
{
    return view.height() - footroom;
}

QRect bubbleFrame(QSize view, QSize mascot, int bubbleHeight)
{
    // Centres the bubble at 55% of the mascot's height, but keeps its bottom at least 8 above the
    // ground. For a mascot 200 high, a bubble of 100 is lifted by 110 - 50 = 60; one of 300 would
    // get -40 and is lifted by 8.
    const double lift = std::max(8.0, 0.55 * mascot.height() - bubbleHeight / 2.0);
    return {0, groundY(view) - int(std::lround(lift)) - bubbleHeight, bubbleWidth, bubbleHeight};
}

QRect mascotBox(QSize view, QSize mascot)
{
    return {view.width() - mascot.width(), groundY(view) - mascot.height(), mascot.width(), mascot.height()};
}

double bubbleAlpha(const MirukTimeline &timeline, qint64 elapsedMs)
{
    // With reduced motion the bubble simply shares the mascot's opacity.
    if (timeline.reducedMotion)
        return timeline.pose(elapsedMs).pose.o;
    const qint64 peekEnd = peekEndMs(timeline);
    if (elapsedMs < peekEnd)
        return 0;
    if (elapsedMs < peekEnd + bubbleRiseMs)
        return double(elapsedMs - peekEnd) / double(bubbleRiseMs);
    const qint64 goodbyeStart = goodbyeStartMs(timeline);
    if (elapsedMs <= goodbyeStart)
        return 1;
    // Falls in a straight line from 1 and is held at 0 once bubbleFallMs has passed.
    return std::max(0.0, 1.0 - double(elapsedMs - goodbyeStart) / double(bubbleFallMs));
}

qint64 dismissTargetMs(const MirukTimeline &timeline)
{
    // Here the goodbye is the closing fade, so a click jumps to its start.
    if (timeline.reducedMotion)
        return timeline.totalMs - MirukTimeline::reducedFadeMs;
    return goodbyeStartMs(timeline);
}

QRegion clickRegion(QSize view, QSize mascot, const QRect &bubble, double bubbleAlpha)
{
    QRegion region(mascotBox(view, mascot));
    if (bubbleAlpha > bubbleClickAlpha)
        region += bubble;
    return region;
}

std::optional<qsizetype> targetScreen(const QList<QRect> &screenFrames, QPoint pointer,
                                      std::optional<qsizetype> primary)
{
    // Where frames overlap, the first one holding the pointer wins. The fallbacks are the primary
    // screen, if its index is valid, then the first in the list.
    for (qsizetype i = 0; i < screenFrames.size(); ++i) {
        if (screenFrames[i].contains(pointer))
            return i;
    }
    if (primary && *primary >= 0 && *primary < screenFrames.size())
        return primary;
    if (!screenFrames.isEmpty())
        return 0;
    return std::nullopt;
}

} // namespace MirukOverlayLayout
