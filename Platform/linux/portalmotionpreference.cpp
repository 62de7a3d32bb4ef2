/*
 * Keeps a flag for reduced motion that reduceMotion returns without waiting on the bus. The
 * constructor takes the override or else subscribes to changes and starts an asynchronous read;
 * both paths end in takeValue, which inverts the desktop's switch. Until a usable answer arrives,
 * and whenever one fails, the flag keeps its last value, at first false.
 */
#include "portalmotionpreference.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace Platform {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value)
{
    // Looping copes with either depth of wrapping, and a value without a wrapper passes through
    // unchanged.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<bool> overrideFromEnvironment()
{
    // Only exactly "1" or "0" counts; an unset variable or another text leaves the choice to the
    // desktop.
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
    if (m_override || !m_bus.isConnected())
        return;
    // Subscribing comes before the read, so a change made while the read is under way is not
    // missed.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readInitial();
}

bool PortalMotionPreference::reduceMotion() const
{
    return m_override.value_or(m_reduce);
}

void PortalMotionPreference::readInitial()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << interfaceNamespace << animationsKey;
    // The watcher is a child of this object and the callback is bound to it, so an answer that
    // comes after destruction touches nothing.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<QDBusVariant> reply = *done;
        if (!reply.isError())
            takeValue(reply.value().variant());
        done->deleteLater();
    });
}

void PortalMotionPreference::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    // The signal covers every setting of the portal, so other keys are dropped here.
    if (nameSpace == interfaceNamespace && key == animationsKey)
        takeValue(value.variant());
}

void PortalMotionPreference::takeValue(const QVariant &value)
{
    const QVariant plain = unwrapped(value);
    // A value that is not a bool is ignored rather than converted. Animations enabled = false
    // gives m_reduce = true.
    if (plain.metaType() == QMetaType::fromType<bool>())
        m_reduce = !plain.toBool();
}

} // namespace Platform
