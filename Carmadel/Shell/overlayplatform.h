#pragma once

#include <QString>

class QProcessEnvironment;

// The Qt platform the process asks for before it creates the application:
// "xcb" wherever the session offers X11 (DISPLAY set, on an X11 session or
// through XWayland on a Wayland one) and the user chose no platform, because
// the toast and the mascot need X11 for their placement, their stacking and
// their click-through; empty to leave the choice to Qt.
QString overlayPlatform(const QProcessEnvironment &environment);
