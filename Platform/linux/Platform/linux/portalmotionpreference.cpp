#include "portalmotionpreference.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>

namespace Platform {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

struct Setting
{
    QLatin1StringView nameSpace;
    QLatin1StringView key;
    // Whether a value asks for less motion; none when it is no value of this
    // setting.
    std::optional<bool> (*asks)(const QVariant &value);
};

const Setting desktopSettings[] = {
    {QLatin1StringView("org.gnome.desktop.interface"), QLatin1StringView("enable-animations"),
     [](const QVariant &value) -> std::optional<bool> {
         if (value.metaType() != QMetaType::fromType<bool>())
             return std::nullopt;
         return !value.toBool();
     }},
    // 0 is no preference, 1 reduced; other values count as 0.
    {QLatin1StringView("org.freedesktop.appearance"), QLatin1StringView("reduced-motion"),
     [](const QVariant &value) -> std::optional<bool> {
         if (value.metaType() != QMetaType::fromType<uint>())
             return std::nullopt;
         return value.toUInt() == 1;
     }},
    // Plasma's portal hands kdeglobals entries over as the file's text.
    {QLatin1StringView("org.kde.kdeglobals.KDE"), QLatin1StringView("AnimationDurationFactor"),
     [](const QVariant &value) -> std::optional<bool> {
         if (value.metaType() != QMetaType::fromType<QString>() && value.metaType() != QMetaType::fromType<double>())
             return std::nullopt;
         bool ok = false;
         const double factor = value.toDouble(&ok);
         if (!ok)
             return std::nullopt;
         return factor == 0;
     }},
};

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<bool> overrideFromEnvironment()
{
    const QByteArray value = qgetenv(PortalMotionPreference::overrideVariable);
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}
} // namespace

PortalMotionPreference::PortalMotionPreference(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_override(overrideFromEnvironment())
{
    static_assert(std::size(desktopSettings) == std::tuple_size_v<decltype(m_asks)>);
    if (m_override || !m_bus.isConnected())
        return;
    // The signal is taken as a whole message: a slot with a QDBusVariant
    // parameter is refused while Qt has not yet registered that type by name.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    for (std::size_t setting = 0; setting < std::size(desktopSettings); ++setting)
        read(setting);
}

bool PortalMotionPreference::reduceMotion() const
{
    if (m_override)
        return *m_override;
    return std::any_of(m_asks.cbegin(), m_asks.cend(), [](std::optional<bool> asks) { return asks.value_or(false); });
}

void PortalMotionPreference::read(std::size_t setting)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << QString(desktopSettings[setting].nameSpace) << QString(desktopSettings[setting].key);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, setting](QDBusPendingCallWatcher *done) {
        // A desktop that does not publish the setting answers with an error.
        const QDBusPendingReply<QDBusVariant> reply = *done;
        if (!reply.isError())
            take(setting, reply.value().variant());
        done->deleteLater();
    });
}

void PortalMotionPreference::onSettingChanged(const QDBusMessage &change)
{
    // Arguments: the namespace, the key and the value in a variant.
    const QVariantList arguments = change.arguments();
    if (arguments.size() != 3)
        return;
    const QString nameSpace = arguments.at(0).toString();
    const QString key = arguments.at(1).toString();
    for (std::size_t setting = 0; setting < std::size(desktopSettings); ++setting) {
        if (nameSpace == desktopSettings[setting].nameSpace && key == desktopSettings[setting].key)
            take(setting, arguments.at(2));
    }
}

void PortalMotionPreference::take(std::size_t setting, const QVariant &value)
{
    if (const std::optional<bool> asks = desktopSettings[setting].asks(unwrapped(value)))
        m_asks[setting] = asks;
}

} // namespace Platform
