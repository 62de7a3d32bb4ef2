/*
 * Paints a device's state as a filled circle without an outline, choosing the colour from the
 * stored flag on each paint.
 */
#include "onlinedot.h"

#include "brand.h"
#include "theme.h"

#include <QPainter>

#include <utility>

OnlineDot::OnlineDot(bool online, QWidget *parent)
    : QWidget(parent)
    , m_online(online)
{
    setFixedSize(Theme::dotSize, Theme::dotSize);
}

QColor OnlineDot::color(bool online)
{
    return online ? Brand::green : Brand::withOpacity(QColor(Qt::gray), 0.5);
}

void OnlineDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(m_online));
    painter.drawEllipse(QRectF(0, 0, 9, 9));
}

void OnlineDot::setOnline(bool online)
{
    // Stores the new state and compares it with the old one, so an unchanged state causes no
    // repaint.
    if (std::exchange(m_online, online) != online)
        update();
}
