/*
 * Keeps one instance per runtime folder and name, and carries one-line messages between it and
 * processes started later. The lock file alone decides who the instance is; the socket only
 * carries "show" and "handoff". A successor sends "handoff" and stays connected: the holder may
 * answer "show", or end, and the closed connection then starts the successor's tries for the lock.
 */
#include "localinstancechannel.h"

#include "base/diag.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

// How long a sender keeps trying to reach the instance, and how long a
// successor waits for the one giving way to end.
constexpr int retryIntervalMs = 50;
// Twenty tries have 19 pauses of 50 ms between them, about one second; the 200 below come to about
// ten.
constexpr int connectAttempts = 20;
constexpr int takeOverAttempts = 200;

// The newline ends a message: both readers wait for a whole line.
QByteArray wireForm(InstanceChannel::Message message)
{
    return message == InstanceChannel::Message::show ? QByteArrayLiteral("show\n") : QByteArrayLiteral("handoff\n");
}

} // namespace

LocalInstanceChannel::LocalInstanceChannel(const QString &runtimeDir, const QString &name, QObject *parent)
    : InstanceChannel(parent)
    , m_lock(QDir(runtimeDir).filePath(name + QStringLiteral(".lock")))
    , m_socketPath(QDir(runtimeDir).filePath(name + QStringLiteral(".socket")))
{
    // The holder keeps the lock as long as it runs; only a dead holder's
    // lock is taken over.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &LocalInstanceChannel::accept);
}

// A process that never got the lock must leave the socket file alone, as it belongs to the running
// instance. The holder removes it while still locked, so it cannot delete a successor's new
// socket.
LocalInstanceChannel::~LocalInstanceChannel()
{
    m_server.close();
    if (m_lock.isLocked())
        QLocalServer::removeServer(m_socketPath);
}

// Takes a process number or "self". The kernel adds " (deleted)" once the file was replaced, so
// without the cut an instance from before an update would not match one started after it.
QString LocalInstanceChannel::executableOf(const QString &pid)
{
    QString target = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
    const QLatin1String replaced(" (deleted)");
    if (target.endsWith(replaced))
        target.chop(replaced.size());
    return target;
}

bool LocalInstanceChannel::peerRuns(qintptr socketDescriptor, const QString &executable)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials; the peer does not send them.
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || credentials.uid != getuid() || credentials.pid <= 0)
        return false;
    const QString peer = executableOf(QString::number(credentials.pid));
    // An unreadable link gives an empty path, which must not count as a match.
    return !peer.isEmpty() && peer == executable;
}

bool LocalInstanceChannel::claim()
{
    return tryClaim();
}

bool LocalInstanceChannel::tryClaim()
{
    // Zero means no waiting: the event loop goes on, and takeOverWhenFree() does the repeating.
    if (!m_lock.tryLock(0))
        return false;
    // Holding the lock, any socket left behind is a dead instance's.
    QLocalServer::removeServer(m_socketPath);
    // A failed listen is only logged; the claim stands because the lock is held.
    if (!m_server.listen(m_socketPath))
        Diag::log(QStringLiteral("INSTANCE_LISTEN_FAILED"), m_server.errorString());
    return true;
}

void LocalInstanceChannel::accept()
{
    const QString ownExecutable = executableOf(QStringLiteral("self"));
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerRuns(socket->socketDescriptor(), ownExecutable)) {
            Diag::log(QStringLiteral("INSTANCE_PEER_REFUSED"),
                      QStringLiteral("tin nhắn từ chương trình khác bị bỏ qua"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them.
        readFrom(socket);
    }
}

void LocalInstanceChannel::readFrom(QLocalSocket *socket)
{
    // Half a line stays buffered until the rest arrives; unknown lines are dropped.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line == "show") {
            Q_EMIT received(Message::show);
        } else if (line == "handoff") {
            // Kept for answerShow(). Sockets delete themselves on disconnecting, so the list's
            // pointers turn null and are tested before use.
            m_successors.append(socket);
            Q_EMIT received(Message::handoff);
        }
    }
}

void LocalInstanceChannel::answerShow()
{
    for (const QPointer<QLocalSocket> &socket : std::as_const(m_successors)) {
        if (socket) {
            socket->write(wireForm(Message::show));
            socket->flush();
        }
    }
}

void LocalInstanceChannel::send(Message message)
{
    // Kept beyond the first write: each retry sends it again, and the disconnect handler looks at
    // it to tell a handoff from a show.
    m_pending = wireForm(message);
    m_attempts = 0;
    connectOut();
}

void LocalInstanceChannel::connectOut()
{
    auto *socket = new QLocalSocket(this);
    m_outgoing = socket;
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        socket->write(m_pending);
        socket->flush();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) {
            if (socket->readLine().trimmed() == "show")
                Q_EMIT received(Message::show);
        }
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError error) {
        // A close by the peer is no failed attempt; the disconnected handler below deals with it.
        // Other errors drop this socket, and the retry makes a new one.
        if (error == QLocalSocket::PeerClosedError)
            return;
        socket->deleteLater();
        // The instance holding the lock may not listen yet.
        if (++m_attempts < connectAttempts)
            QTimer::singleShot(retryIntervalMs, this, &LocalInstanceChannel::connectOut);
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        socket->deleteLater();
        // The instance that gave way has ended: this one takes its place.
        if (m_pending == wireForm(Message::handoff)) {
            // The count so far was of connection tries; the wait for the lock gets its full
            // number.
            m_attempts = 0;
            takeOverWhenFree();
        }
    });
    socket->connectToServer(m_socketPath);
}

void LocalInstanceChannel::takeOverWhenFree()
{
    // The connection can close shortly before the lock is released, hence the repeated tries. Only
    // failures are counted, and after the last one this process stays without the claim.
    if (tryClaim() || ++m_attempts >= takeOverAttempts)
        return;
    QTimer::singleShot(retryIntervalMs, this, &LocalInstanceChannel::takeOverWhenFree);
}

} // namespace Platform
