#pragma once

#include "Platform/instancechannel.h"

#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QPointer>

class QLocalSocket;

namespace Platform {

// The single instance through a lock file and a local socket in the user's
// runtime folder, both named after the bundle identifier. The lock settles
// simultaneous starts; the holder listens on the socket. A message is taken
// only from a peer of the same user running this very executable; any other
// is logged and ignored. Works without a session bus.
class LocalInstanceChannel final : public InstanceChannel
{
    Q_OBJECT
public:
    LocalInstanceChannel(const QString &runtimeDir, const QString &name, QObject *parent = nullptr);
    ~LocalInstanceChannel() override;

    bool claim() override;
    void send(Message message) override;
    void answerShow() override;

    // Whether the process on the other end of a connected local socket runs
    // `executable` as this user.
    static bool peerRuns(qintptr socketDescriptor, const QString &executable);
    // The executable of a running process; a replaced file keeps its path.
    static QString executableOf(const QString &pid);

private:
    bool tryClaim();
    void accept();
    void readFrom(QLocalSocket *socket);
    void connectOut();
    void takeOverWhenFree();

    QLockFile m_lock;
    QString m_socketPath;
    QLocalServer m_server;
    // The instances waiting for this one to give way.
    QList<QPointer<QLocalSocket>> m_successors;
    QPointer<QLocalSocket> m_outgoing;
    QByteArray m_pending;
    int m_attempts = 0;
};

} // namespace Platform
