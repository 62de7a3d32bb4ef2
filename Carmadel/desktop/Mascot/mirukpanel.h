#pragma once

#include "mirukscene.h"

#include <QRegion>
#include <QWidget>

namespace Platform {
class WindowInputShape;
}

// The overlay's window: borderless, transparent, above other windows, never
// activated and never focused. It draws its scene and reports clicks on the
// mascot or the visible bubble; elsewhere clicks pass through to the windows
// beneath, where the platform supports an input shape.
class MirukPanel final : public QWidget
{
    Q_OBJECT
public:
    MirukPanel(MirukScene scene, const QString &accessibleName, Platform::WindowInputShape &inputShape);

    void showFrame(const MirukTimeline::Frame &frame, double bubbleAlpha);
    const MirukScene &scene() const { return m_scene; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateInputShape();

    MirukScene m_scene;
    Platform::WindowInputShape &m_inputShape;
    // The shape the window has, once one was set.
    std::optional<QRegion> m_shape;
};
