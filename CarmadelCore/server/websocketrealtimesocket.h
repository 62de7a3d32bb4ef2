#pragma once

#include "realtimesocket.h"

#include <QWebSocket>

// The realtime socket on QWebSocket. Incoming messages larger than
// maxMessageBytes end the link instead of being buffered.
class WebSocketRealtimeSocket final : public RealtimeSocket
{
    Q_OBJECT

public:
    static constexpr quint64 maxMessageBytes = 1 << 20;

    explicit WebSocketRealtimeSocket(QObject *parent = nullptr);

    void open(const QUrl &url) override;
    void close() override;
    void sendText(const QString &text) override;

    // The HTTP status of a refused upgrade, read from the error text of a
    // QWebSocket whose handshake was answered with something other than 101
    // (Qt 6.4 exposes the status nowhere else); 0 when the text names none.
    static int refusedStatus(const QString &errorString);

private:
    void report(int refusedStatus);

    QWebSocket m_socket;
    bool m_reported = false;
};
