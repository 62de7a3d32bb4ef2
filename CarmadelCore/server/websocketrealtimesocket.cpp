/*
 * Adapts QWebSocket to RealtimeSocket by passing its messages on and folding its error and
 * disconnected signals into a single dropped signal. Both signals go through report, where the
 * first one wins.
 */
#include "websocketrealtimesocket.h"

#include <QRegularExpression>

WebSocketRealtimeSocket::WebSocketRealtimeSocket(QObject *parent)
    : RealtimeSocket(parent)
{
    m_socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
    m_socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::textReceived);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &RealtimeSocket::binaryReceived);
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                // A host that refuses the TCP connection gives the same error code as a refused
                // upgrade. Its text names no HTTP status, so it yields 0.
                report(error == QAbstractSocket::ConnectionRefusedError ? refusedStatus(m_socket.errorString()) : 0);
            });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { report(0); });
}

void WebSocketRealtimeSocket::open(const QUrl &url)
{
    m_socket.open(url);
}

void WebSocketRealtimeSocket::close()
{
    m_socket.close(QWebSocketProtocol::CloseCodeGoingAway);
}

void WebSocketRealtimeSocket::sendText(const QString &text)
{
    m_socket.sendTextMessage(text);
}

int WebSocketRealtimeSocket::refusedStatus(const QString &errorString)
{
    static const QRegularExpression status(QStringLiteral("Unhandled http status code: (\\d{3})\\b"));
    const QRegularExpressionMatch match = status.match(errorString);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void WebSocketRealtimeSocket::report(int refusedStatus)
{
    // A disconnected signal may follow an error. Without this latch the link would be told twice,
    // the second time with status 0.
    if (m_reported)
        return;
    m_reported = true;
    Q_EMIT dropped(refusedStatus);
}
