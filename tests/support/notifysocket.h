#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

// The socket a service manager binds for the notifications of the process it
// starts: a datagram socket at a path, or under an abstract name. name() is
// the value of $NOTIFY_SOCKET.
class NotifySocket
{
public:
    enum class Kind { path, abstract };

    explicit NotifySocket(Kind kind = Kind::path);
    ~NotifySocket();
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool isBound() const { return m_bound; }
    QByteArray name() const { return m_name; }
    // The datagrams that arrived since the last call, oldest first.
    QList<QByteArray> take();

private:
    QTemporaryDir m_dir;
    QByteArray m_name;
    int m_socket = -1;
    bool m_bound = false;
};
