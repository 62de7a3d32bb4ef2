/*
 * An empty value counts as unset for both variables, and a non-empty QT_QPA_PLATFORM wins over
 * DISPLAY.
 */
#include "overlayplatform.h"

#include <QProcessEnvironment>

QString overlayPlatform(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()
        || environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return {};
    return QStringLiteral("xcb");
}
