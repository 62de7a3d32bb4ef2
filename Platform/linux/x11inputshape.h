#pragma once

class QRegion;
class QWindow;

namespace Platform {

// Limits the part of a window that takes pointer input to `region` (in the
// window's own coordinates) on X11, so that clicks elsewhere reach the windows
// beneath; what the window draws is not clipped. Answers false and changes
// nothing on other platforms or before the window exists on the server.
bool setX11InputShape(QWindow &window, const QRegion &region);

} // namespace Platform
