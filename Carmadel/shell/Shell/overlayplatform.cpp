/*
 * Derives Qt's platform list from the environment: DISPLAY alone gives "xcb;offscreen", while a
 * non-empty QT_QPA_PLATFORM or no DISPLAY gives an empty string.
 */
#include "overlayplatform.h"

#include <QProcessEnvironment>

QString overlayPlatform(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()
        || environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return {};
    if (environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QStringLiteral("xcb;offscreen");
    return QStringLiteral("xcb;wayland;offscreen");
}
