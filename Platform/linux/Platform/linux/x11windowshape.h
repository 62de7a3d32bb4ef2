#pragma once

#include "Platform/windowshape.h"

namespace Platform {

// The window's X11 shapes, through the XFixes extension on Qt's own display
// connection, and whether a compositing manager owns the window's screen
// (the `_NET_WM_CM_S<n>` selection). Off X11 (Wayland, offscreen) it sets no
// shape and the display counts as showing through: a Wayland compositor
// always blends.
class X11WindowShape final : public WindowShape
{
public:
    bool setInput(QWindow &window, const QRegion &region) override;
    bool showsThroughClearPixels(QWindow &window) override;
    bool setVisible(QWindow &window, const QRegion &region) override;
};

} // namespace Platform
