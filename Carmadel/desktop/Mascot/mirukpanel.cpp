#include "mirukpanel.h"

#include "Platform/windowinputshape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

// Bypassing the window manager keeps the panel on every workspace and out of
// the task bar and window cycling.
MirukPanel::MirukPanel(MirukScene scene, const QString &accessibleName, Platform::WindowInputShape &inputShape)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_scene(std::move(scene))
    , m_inputShape(inputShape)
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
    updateInputShape();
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
    QWidget::showEvent(event);
    m_shape.reset();
    updateInputShape();
}

void MirukPanel::updateInputShape()
{
    // The shape changes only when the bubble appears or fades: send it then.
    const QRegion shape = m_scene.clickRegion();
    if (m_shape == shape || !windowHandle())
        return;
    if (m_inputShape.set(*windowHandle(), shape))
        m_shape = shape;
}
