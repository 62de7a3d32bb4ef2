#pragma once

class QRegion;
class QWindow;

namespace Platform {

// The shape of a top-level window on the display: the part that takes
// pointer input, and the part that is seen.
class WindowShape
{
public:
    virtual ~WindowShape() = default;

    // Limits input to `region`, in the window's own coordinates. Clicks
    // elsewhere reach the windows beneath; what the window draws is not
    // clipped. False where the platform cannot (the whole window then keeps
    // taking input) or the window does not exist on the display yet.
    virtual bool setInput(QWindow &window, const QRegion &region) = 0;

    // Whether the display shows what lies behind the window where it draws
    // nothing. On an X screen that no compositing manager owns it does not:
    // the clear pixels of a translucent window show black there, so the
    // window is cut to what it draws (`setVisible`).
    virtual bool showsThroughClearPixels(QWindow &window) = 0;

    // Limits what is seen of the window to `region` (empty: nothing), in its
    // own coordinates. False where the platform cannot.
    virtual bool setVisible(QWindow &window, const QRegion &region) = 0;
};

} // namespace Platform
