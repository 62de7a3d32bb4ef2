/*
 * Keeps one flag, whether the network path is usable, up to date from NetworkManager's state.
 * Values read by call and values sent by signal both go through onStateChanged() to take(), which
 * emits usableChanged only when the flag flips.
 */
#include "networkmanagermonitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace Platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString path = QStringLiteral("/org/freedesktop/NetworkManager");

// NetworkManager's NMState.
enum State : uint {
    unknown = 0,
    connectedLocal = 50,
    connectedSite = 60,
    connectedGlobal = 70,
};
} // namespace

NetworkManagerMonitor::NetworkManagerMonitor(QDBusConnection systemBus, QObject *parent)
    : NetworkMonitor(parent)
    , m_bus(std::move(systemBus))
    , m_watcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // Without a bus the flag keeps its initial true.
    if (!m_bus.isConnected())
        return;
    // Connected before the first read, so a change during the read is not missed.
    m_bus.connect(service, path, service, QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &NetworkManagerMonitor::readState);
    // With the service gone its last state means nothing, so an unusable path becomes usable
    // again.
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { take(true); });
    readState();
}

bool NetworkManagerMonitor::isUsableState(uint state)
{
    // Values not listed count as unusable: 70 gives true, 40 gives false.
    switch (state) {
    case unknown:
    case connectedLocal:
    case connectedSite:
    case connectedGlobal:
        return true;
    default:
        return false;
    }
}

void NetworkManagerMonitor::readState()
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << service << QStringLiteral("State");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<QDBusVariant> reply = *done;
        done->deleteLater();
        // NetworkManager's replies and signals come in the order it sent
        // them, so an answer is never older than a change already taken.
        if (reply.isError())
            return;
        const QVariant state = reply.value().variant();
        // An answer of another type is ignored, as an error is, and the flag stays as it was.
        if (state.metaType() == QMetaType::fromType<uint>())
            onStateChanged(state.toUInt());
    });
}

void NetworkManagerMonitor::onStateChanged(uint state)
{
    take(isUsableState(state));
}

void NetworkManagerMonitor::take(bool usable)
{
    // As the flag starts true, a first usable state emits nothing.
    if (usable == m_usable)
        return;
    m_usable = usable;
    Q_EMIT usableChanged(usable);
}

} // namespace Platform
