/*
 * Runs the link as a loop of connecting, greeting, watching and backing off. connectLink opens a
 * socket, a HELLO in receive marks it connected, and tick pings it and looks for silence. Whether
 * the socket drops itself or is given up as silent, dropCurrent reports it and scheduleReconnect
 * sets the timer that leads back to connectLink. m_wanted gates that loop, and m_attempt sets the
 * delay and returns to 0 on a greeting or an explicit reconnect.
 */
#include "realtimelink.h"

#include "realtimesocket.h"
#include "websocketrealtimesocket.h"

#include "base/clock.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>

namespace {
const QString pingFrame = QStringLiteral(R"({"type":"PING"})");
}

double RealtimeLink::backoffBase(int attempt)
{
    // The clamp keeps the shift between 0 and 8. Attempt 0 gives 2 s, attempt 5 gives 64 s,
    // attempt 7 gives 256 s, and attempt 8 would give 512 s but is cut to 300 s.
    return std::min(2.0 * double(1 << std::clamp(attempt, 0, 8)), 300.0);
}

double RealtimeLink::randomFactor(quint64 draw)
{
    if (draw >= drawRange)
        return 1.2;
    // A draw of half the range gives 1.0, so a base of 64 s spreads from 51.2 s to 76.8 s.
    return 0.8 + 0.4 * double(draw) / double(drawRange);
}

RealtimeLink::RealtimeLink(RealtimeClient::URLProvider urlProvider, RealtimeClient::Callbacks callbacks,
                           RealtimeClient::Environment environment, QObject *parent)
    : QObject(parent)
    , m_urlProvider(std::move(urlProvider))
    , m_callbacks(std::move(callbacks))
    , m_environment(std::move(environment))
{
    Q_ASSERT(m_environment.scheduler && m_environment.clock);
    if (!m_environment.draw)
        m_environment.draw = [] { return QRandomGenerator::system()->bounded(drawRange + 1); };
    if (!m_environment.makeSocket)
        m_environment.makeSocket = [] { return std::make_unique<WebSocketRealtimeSocket>(); };
    m_lastMessageAt = now();
}

RealtimeLink::~RealtimeLink()
{
    // Closes the socket with 1001; the owner hears nothing more.
    m_callbacks = {};
    stop();
}

void RealtimeLink::start()
{
    // Must be set before connectLink, which returns at once while the link is not wanted.
    m_wanted = true;
    m_attempt = 0;
    connectLink();
    m_watchingNetwork = true;
}

void RealtimeLink::stop()
{
    m_wanted = false;
    m_watchingNetwork = false;
    m_reconnect.reset();
    m_ticks.reset();
    closeCurrent();
    setStatus(Status::disconnected);
}

void RealtimeLink::reconnectNow()
{
    // An attempt still in the connecting state is not spared: connectLink closes its socket and
    // begins anew.
    if (!m_wanted || m_status == Status::connected)
        return;
    m_reconnect.reset();
    m_attempt = 0;
    connectLink();
}

void RealtimeLink::forceReconnect()
{
    if (!m_wanted)
        return;
    m_reconnect.reset();
    log(QStringLiteral("WS_FORCE"), QStringLiteral("nối lại sau khi máy thức dậy"));
    m_attempt = 0;
    connectLink();
}

void RealtimeLink::sendText(const QString &text)
{
    if (m_socket)
        m_socket->sendText(text);
}

void RealtimeLink::networkPathChanged(bool usable)
{
    if (!m_watchingNetwork)
        return;
    // m_hadNetwork starts out true, so a first report of a usable network does nothing, and
    // neither does a repeated report. Only a change is logged.
    const bool had = m_hadNetwork;
    m_hadNetwork = usable;
    if (!usable && had) {
        log(QStringLiteral("NET_LOST"), QStringLiteral("mất mạng"));
    } else if (usable && !had) {
        log(QStringLiteral("NET_BACK"), QStringLiteral("mạng có lại"));
        // Queued, so it runs after onNetworkBack has returned and judges the status as it is by
        // then.
        QMetaObject::invokeMethod(this, &RealtimeLink::reconnectNow, Qt::QueuedConnection);
        if (m_callbacks.onNetworkBack)
            m_callbacks.onNetworkBack();
    }
}

void RealtimeLink::connectLink()
{
    if (!m_wanted)
        return;
    const std::optional<QUrl> url = m_urlProvider ? m_urlProvider() : std::nullopt;
    if (!url) {
        // A socket given up for want of a URL counts as dropped: one retry
        // follows. Without a socket the link waits for its owner.
        if (m_socket) {
            closeCurrent();
            dropCurrent(0);
        } else {
            setStatus(Status::disconnected);
        }
        return;
    }
    closeCurrent();
    setStatus(Status::connecting);

    m_socket = m_environment.makeSocket();
    RealtimeSocket *socket = m_socket.get();
    connect(socket, &RealtimeSocket::textReceived, this, [this](const QString &text) { receive(text.toUtf8()); });
    connect(socket, &RealtimeSocket::binaryReceived, this, [this](const QByteArray &data) {
        // Binary frames count only when they hold UTF-8 text; either way they
        // are a sign of life.
        receive(data.isValidUtf8() ? data : QByteArray());
    });
    // The socket is still emitting when this runs, so it is left to deleteLater instead of being
    // deleted here. Releasing it first means m_socket is already null when dropCurrent calls the
    // owner back.
    connect(socket, &RealtimeSocket::dropped, this, [this](int refusedStatus) {
        // Only the current socket is connected to the link: a socket the link
        // closes itself is cut off first.
        m_socket.release()->deleteLater();
        dropCurrent(refusedStatus);
    });
    m_lastMessageAt = now();
    // Armed before the socket opens, so that an attempt which never completes is also caught by
    // the silence rule.
    armTicks();
    socket->open(*url);
}

void RealtimeLink::receive(const QByteArray &utf8)
{
    // Taken before parsing: a frame that is not a JSON object still proves the peer alive.
    m_lastMessageAt = now();
    const QJsonDocument document = QJsonDocument::fromJson(utf8);
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    const QJsonValue type = message.value(QLatin1StringView("type"));
    // HELLO is not swallowed: it goes on to onMessage, after the status has become connected. PONG
    // stops here.
    if (type == QLatin1StringView("HELLO"))
        markConnected();
    if (type == QLatin1StringView("PONG"))
        return;
    if (m_callbacks.onMessage)
        m_callbacks.onMessage(message);
}

void RealtimeLink::markConnected()
{
    m_attempt = 0;
    m_lastMessageAt = now();
    setStatus(Status::connected);
    log(QStringLiteral("WS_CONNECTED"), QStringLiteral("đã kết nối"));
    // Replaces the timer armed at opening, so the first ping is due a full interval after the
    // greeting.
    armTicks();
}

void RealtimeLink::armTicks()
{
    m_ticks = m_environment.scheduler->repeating(pingInterval, pingLeeway, [this] { tick(); });
}

void RealtimeLink::tick()
{
    if (!m_socket)
        return;
    // Silence is noticed only on a tick. With ticks 25 s apart, a socket that says nothing passes
    // at about 25 s and 50 s and is given up at about 75 s.
    if (now() - m_lastMessageAt > maxSilence) {
        log(QStringLiteral("WS_SILENT"), QStringLiteral("không còn tín hiệu, nối lại"));
        closeCurrent();
        // The retry after a silent link starts from the shortest delay, 1.6 s to 2.4 s.
        m_attempt = 0;
        dropCurrent(0);
        return;
    }
    if (m_status == Status::connected)
        m_socket->sendText(pingFrame);
}

void RealtimeLink::dropCurrent(int refusedStatus)
{
    m_ticks.reset();
    setStatus(Status::disconnected);
    // Widened to qint64 before adding 1, because m_attempt may stand at the largest int.
    log(QStringLiteral("WS_DISCONNECTED"),
        QStringLiteral("mất kết nối, sẽ nối lại (lần %1)").arg(qint64(m_attempt) + 1));
    if (refusedStatus == 401 || refusedStatus == 403) {
        if (m_callbacks.onAuthRejected)
            m_callbacks.onAuthRejected();
        // Anything from 8 up reaches the 300 s cap, so a refused login is retried after 240 s to
        // 360 s, not within seconds.
        m_attempt = 10;
    }
    scheduleReconnect();
}

void RealtimeLink::scheduleReconnect()
{
    if (!m_wanted)
        return;
    // The delay uses the count before the increment, so the first retry has base 2 s. The count
    // stops at the largest int instead of overflowing.
    const int attempt = m_attempt;
    m_attempt = attempt == std::numeric_limits<int>::max() ? attempt : attempt + 1;
    const double delay = backoffBase(attempt) * randomFactor(m_environment.draw());
    m_reconnect = m_environment.scheduler->singleShot(delay, 0, [this] { connectLink(); });
}

void RealtimeLink::closeCurrent()
{
    if (!m_socket)
        return;
    // Cut off before closing: a socket reports its own close at once, and
    // nothing it says from now on counts. It goes once it has closed, or with
    // the link.
    RealtimeSocket *old = m_socket.release();
    disconnect(old, nullptr, this, nullptr);
    old->setParent(this);
    connect(old, &RealtimeSocket::dropped, old, &QObject::deleteLater);
    old->close();
}

void RealtimeLink::setStatus(Status status)
{
    // Repeats are swallowed, so replacing a socket that was still connecting reports nothing new.
    if (status == m_status)
        return;
    m_status = status;
    if (m_callbacks.onStatus)
        m_callbacks.onStatus(status);
}

void RealtimeLink::log(const QString &event, const QString &message) const
{
    if (m_callbacks.onLog)
        m_callbacks.onLog(event, message);
}

double RealtimeLink::now() const
{
    return m_environment.clock->elapsed();
}
