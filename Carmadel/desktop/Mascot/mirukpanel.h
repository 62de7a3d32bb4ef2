#pragma once

#include "mirukscene.h"

#include <QRegion>
#include <QWidget>

#include <optional>

namespace Platform {
class WindowShape;
}

// The overlay's window: borderless, transparent, above other windows, never
// activated and never focused. It draws its scene and reports clicks on the
// mascot or the visible bubble; elsewhere clicks pass through to the windows
// beneath, where the platform supports an input shape. Where the display
// cannot show through its clear pixels, the window is cut to what each frame
// draws.
class MirukPanel final : public QWidget
{
    Q_OBJECT
public:
    MirukPanel(MirukScene scene, const QString &accessibleName, Platform::WindowShape &shape);

    void showFrame(const MirukTimeline::Frame &frame, double bubbleAlpha);
    const MirukScene &scene() const { return m_scene; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    using ShapeSetter = bool (Platform::WindowShape::*)(QWindow &, const QRegion &);

    void updateShapes();
    // Sends `shape` through `set` unless the window has it already.
    void send(std::optional<QRegion> &sent, const QRegion &shape, ShapeSetter set);
    QImage frameImage() const;

    MirukScene m_scene;
    Platform::WindowShape &m_shape;
    // Whether the window is cut to what it draws; decided when it shows.
    bool m_cutToDrawing = false;
    // The shapes the window has, once they were set.
    std::optional<QRegion> m_input;
    std::optional<QRegion> m_visible;
};
