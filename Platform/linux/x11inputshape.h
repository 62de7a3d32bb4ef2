#pragma once

#include "Platform/windowinputshape.h"

namespace Platform {

// The window's X11 input shape, through the XFixes extension on Qt's own
// display connection. Answers false on other platforms (Wayland, offscreen).
class X11InputShape final : public WindowInputShape
{
public:
    bool set(QWindow &window, const QRegion &region) override;
};

} // namespace Platform
