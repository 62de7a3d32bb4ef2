#pragma once

#include "Platform/motionpreference.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

namespace Platform {

// The desktop's "enable animations" switch (org.gnome.desktop.interface)
// read through the desktop portal's settings, inverted. Asked once at start
// and followed through the portal's change signal. The environment variable
// CARMADEL_REDUCE_MOTION ("1" or "0") overrides the desktop when set.
class PortalMotionPreference final : public QObject, public MotionPreference
{
    Q_OBJECT
public:
    explicit PortalMotionPreference(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool reduceMotion() const override;

    static constexpr const char *overrideVariable = "CARMADEL_REDUCE_MOTION";
    // How long the first answer may take.
    static constexpr int readTimeoutMs = 5000;

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void readInitial();
    void takeValue(const QVariant &value);

    QDBusConnection m_bus;
    std::optional<bool> m_override;
    bool m_reduce = false;
};

} // namespace Platform
