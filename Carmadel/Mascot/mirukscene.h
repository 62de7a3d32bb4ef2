#pragma once

#include "Mascot/mirukoverlaylayout.h"
#include "mascot/miruktimeline.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class MirukImage;
class QPainter;

// What the overlay draws for one cue: the mascot in its current pose, the
// "z z Z" while an animation asks for it, and the speech bubble with the
// cue's title and message. Text is laid out and the picture drawn once, when
// the cue starts; a frame only transforms and blends them.
class MirukScene
{
public:
    MirukScene(const MirukImage &image, qreal devicePixelRatio, const QString &title, const QString &message);

    const MirukOverlayLayout::Geometry &geometry() const { return m_geometry; }
    QSize size() const { return m_geometry.panel; }
    QRect bubbleFrame() const { return m_bubble; }

    void setFrame(const MirukTimeline::Frame &frame, double bubbleAlpha);
    const MirukPose &pose() const { return m_pose; }
    bool showsZzz() const { return m_showsZzz; }
    double bubbleAlpha() const { return m_bubbleAlpha; }
    QRegion clickRegion() const;

    void paint(QPainter &painter) const;

private:
    void paintMascot(QPainter &painter) const;
    void paintZzz(QPainter &painter) const;
    void paintBubble(QPainter &painter) const;

    MirukOverlayLayout::Geometry m_geometry;
    QImage m_mascot;
    QString m_title;
    QString m_message;
    QFont m_titleFont;
    QFont m_messageFont;
    QFont m_zzzFont;
    QRect m_bubble;
    QRect m_titleRect;
    QRect m_messageRect;

    MirukPose m_pose;
    bool m_showsZzz = false;
    double m_bubbleAlpha = 0;
};
