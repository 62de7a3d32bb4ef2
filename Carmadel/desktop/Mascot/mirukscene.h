#pragma once

#include "mascot/miruktimeline.h"
#include "mirukoverlaylayout.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QStaticText>
#include <QString>

class MirukPicture;
class QPainter;

// What the overlay draws for one cue: the mascot in its current pose, the
// "z z Z" while an animation asks for it, and the speech bubble with the
// cue's title and message. The picture and the bubble are drawn once, when
// the cue starts; a frame only transforms and blends them.
class MirukScene
{
public:
    MirukScene(const MirukPicture &image, qreal devicePixelRatio, const QString &title, const QString &message);

    const MirukOverlayLayout::Geometry &geometry() const { return m_geometry; }
    QSize size() const { return m_geometry.panel; }
    QRect bubbleFrame() const { return m_bubble.frame; }

    void setFrame(const MirukTimeline::Frame &frame, double bubbleAlpha);
    const MirukPose &pose() const { return m_pose; }
    bool showsZzz() const { return m_showsZzz; }
    double bubbleAlpha() const { return m_bubbleAlpha; }
    QRegion clickRegion() const;

    void paint(QPainter &painter) const;

private:
    struct Bubble
    {
        QRect frame;
        QImage image;
    };
    static Bubble renderBubble(const MirukOverlayLayout::Geometry &geometry, const QString &title,
                               const QString &message, qreal devicePixelRatio);
    void paintMascot(QPainter &painter) const;
    void paintZzz(QPainter &painter) const;

    MirukOverlayLayout::Geometry m_geometry;
    QImage m_mascot;
    Bubble m_bubble;
    QFont m_zzzFont;
    QStaticText m_zzz;

    MirukPose m_pose;
    bool m_showsZzz = false;
    double m_bubbleAlpha = 0;
};
