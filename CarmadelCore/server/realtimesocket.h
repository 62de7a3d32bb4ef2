#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

// One WebSocket of the realtime link, as the link's state machine sees it.
// Lives on the thread that created it and reports there.
class RealtimeSocket : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void open(const QUrl &url) = 0;
    // Closes with the code 1001 (going away) and no reason.
    virtual void close() = 0;
    virtual void sendText(const QString &text) = 0;

Q_SIGNALS:
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &data);
    // The socket failed or closed; reported once. `refusedStatus` is the HTTP
    // status with which the server refused the upgrade, else 0.
    void dropped(int refusedStatus);
};
