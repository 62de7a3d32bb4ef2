#include "mirukpanel.h"

#include "Desktop/drawnregion.h"
#include "Platform/windowshape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

// Bypassing the window manager keeps the panel on every workspace and out of
// the task bar and window cycling.
MirukPanel::MirukPanel(MirukScene scene, const QString &accessibleName, Platform::WindowShape &shape)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_scene(std::move(scene))
    , m_shape(shape)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
    setFixedSize(m_scene.size());
}

void MirukPanel::showFrame(const MirukTimeline::Frame &frame, double bubbleAlpha)
{
    m_scene.setFrame(frame, bubbleAlpha);
    updateShapes();
    update();
}

void MirukPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_scene.paint(painter);
}

void MirukPanel::mousePressEvent(QMouseEvent *event)
{
    if (!m_scene.clickRegion().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT clicked();
}

void MirukPanel::showEvent(QShowEvent *event)
{
    // Before the window maps, so that it never shows what it leaves clear.
    QWidget::showEvent(event);
    m_input.reset();
    m_visible.reset();
    m_cutToDrawing = windowHandle() && !m_shape.showsThroughClearPixels(*windowHandle());
    updateShapes();
}

void MirukPanel::updateShapes()
{
    if (!windowHandle())
        return;
    // The input shape changes only when the bubble appears or fades.
    send(m_input, m_scene.clickRegion(), &Platform::WindowShape::setInput);
    if (m_cutToDrawing)
        send(m_visible, drawnRegion(frameImage()), &Platform::WindowShape::setVisible);
}

void MirukPanel::send(std::optional<QRegion> &sent, const QRegion &shape, ShapeSetter set)
{
    if (sent == shape)
        return;
    if ((m_shape.*set)(*windowHandle(), shape))
        sent = shape;
}

QImage MirukPanel::frameImage() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    m_scene.paint(painter);
    return image;
}
