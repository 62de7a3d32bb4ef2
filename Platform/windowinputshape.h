#pragma once

class QRegion;
class QWindow;

namespace Platform {

// The part of a top-level window that takes pointer input. Clicks elsewhere
// reach the windows beneath; what the window draws is not clipped.
class WindowInputShape
{
public:
    virtual ~WindowInputShape() = default;

    // Limits input to `region`, in the window's own coordinates. False where
    // the platform cannot (the whole window then keeps taking input) or the
    // window does not exist on the display yet.
    virtual bool set(QWindow &window, const QRegion &region) = 0;
};

} // namespace Platform
