#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QSizeF>
#include <QtGlobal>

#include <optional>

struct MirukTimeline;

// Where the mascot overlay's parts sit and when they show, as pure values.
// View coordinates have their origin at the top left of the panel, y down.
namespace MirukOverlayLayout {

inline constexpr int mascotHeight = 170;
inline constexpr int bubbleWidth = 250;
// The mascot stands this far above the panel's bottom edge, which is the
// bottom of the screen's free area: as it rocks and sinks its feet and shadow
// go down by up to 11 pixels, and they stay on the screen.
inline constexpr int footroom = 12;
inline constexpr int panelHeight = 186 + footroom;
// The panel is this much wider than the mascot: the bubble and a gap.
inline constexpr int panelExtraWidth = 256;
// Gap between the panel and the right edge of the screen's free area.
inline constexpr int screenMargin = 12;
// The bubble takes clicks only while more visible than this.
inline constexpr double bubbleClickAlpha = 0.05;
inline constexpr qint64 bubbleRiseMs = 200;
inline constexpr qint64 bubbleFallMs = 250;

struct Geometry
{
    QSize mascot;
    QSize panel;

    bool operator==(const Geometry &) const = default;
};

// The mascot box keeps the image's proportions at a height of 170.
Geometry geometry(QSizeF image);

// The panel's top-left corner at the bottom right of a screen's free area.
QPoint panelOrigin(const QRect &availableGeometry, QSize panel);

// The line the mascot stands on: `footroom` above the view's bottom edge.
int groundY(QSize view);

// The bubble sits left of the mascot, beside its upper body, at least 8 above
// the ground.
QRect bubbleFrame(QSize view, QSize mascot, int bubbleHeight);

// The mascot's resting box: it stands on the ground, flush right.
QRect mascotBox(QSize view, QSize mascot);

// The bubble's opacity `elapsedMs` into the cue: it appears once the mascot
// has peeked in and fades while it says goodbye. With reduced motion it fades
// together with the mascot.
double bubbleAlpha(const MirukTimeline &timeline, qint64 elapsedMs);

// Where a click sends the animation: the start of the goodbye (the end when
// there is none), or the fade-out with reduced motion.
qint64 dismissTargetMs(const MirukTimeline &timeline);

// The part of the view that takes clicks: the mascot's resting box and, while
// visible, the bubble. Clicks elsewhere reach the windows beneath.
QRegion clickRegion(QSize view, QSize mascot, const QRect &bubble, double bubbleAlpha);

// Which screen shows the overlay: the first whose frame holds the pointer,
// else the primary one, else the first; nothing without screens.
std::optional<qsizetype> targetScreen(const QList<QRect> &screenFrames, QPoint pointer,
                                      std::optional<qsizetype> primary);

} // namespace MirukOverlayLayout
