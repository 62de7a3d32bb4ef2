#pragma once

#include "Platform/motionpreference.h"

#include <QDBusConnection>
#include <QObject>

#include <array>
#include <optional>

class QDBusMessage;

namespace Platform {

// The desktop's wish for less motion, read through the desktop portal's
// settings, where each desktop publishes it in its own way: GNOME's "enable
// animations" switch (org.gnome.desktop.interface enable-animations false),
// the portal's own reduced-motion preference (org.freedesktop.appearance
// reduced-motion 1) and Plasma's animation speed set to instant (kdeglobals
// [KDE] AnimationDurationFactor 0, which Plasma's portal publishes as
// org.kde.kdeglobals.KDE). Any of them asking is enough. Each is asked once at
// start and followed through the portal's change signal. The environment
// variable CARMADEL_REDUCE_MOTION ("1" or "0") overrides the desktop when set.
class PortalMotionPreference final : public QObject, public MotionPreference
{
    Q_OBJECT
public:
    explicit PortalMotionPreference(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool reduceMotion() const override;

    static constexpr const char *overrideVariable = "CARMADEL_REDUCE_MOTION";
    // How long the first answers may take.
    static constexpr int readTimeoutMs = 5000;

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &change);

private:
    void read(std::size_t setting);
    void take(std::size_t setting, const QVariant &value);

    QDBusConnection m_bus;
    std::optional<bool> m_override;
    // Whether each desktop setting asks for less motion; none until it
    // answered with a value of its kind.
    std::array<std::optional<bool>, 3> m_asks;
};

} // namespace Platform
