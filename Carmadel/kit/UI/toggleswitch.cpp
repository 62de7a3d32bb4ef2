/*
 * Paints a checkable button as a capsule with a round knob, straight from the button's state:
 * enabled sets the opacity, checked the colour and the knob's side.
 */
#include "toggleswitch.h"

#include "brand.h"
#include "card.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int trackWidth = 40;
constexpr int trackHeight = 22;
constexpr qreal knobInset = 3;
// Room for the focus ring around the track.
constexpr int ringRoom = 3;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : KitButton(parent)
{
    setCheckable(true);
    // Fixed both ways, so that a layout keeps to the hint, 46 by 28.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {trackWidth + 2 * ringRoom, trackHeight + 2 * ringRoom};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the first shape, so it fades the track and the knob alike.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF track(ringRoom, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    // Off, the track is the muted grey: it stands 3:1 from the background,
    // as a control's outline has to.
    painter.fillPath(capsule, isChecked() ? Theme::readable(Brand::green, Qt::white) : Brand::muted);
    // The knob is 22 - 2 * 3 = 16 across. The track runs from 3 to 43, so the knob starts at 6
    // when off and at 43 - 3 - 16 = 24 when on.
    const qreal knob = trackHeight - 2 * knobInset;
    const qreal x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(x, track.top() + knobInset, knob, knob));
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), height() / 2.0);
}
