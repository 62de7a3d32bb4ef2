#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;
// libICE's and libSM's handles (IceListenObj, SmsConn), declared here so that
// their headers' macros stay out of the tests.
// NOLINTNEXTLINE(bugprone-reserved-identifier): libICE's name
struct _IceListenObj;
// NOLINTNEXTLINE(bugprone-reserved-identifier): libSM's name
struct _SmsConn;

// A session manager of the test's own for one client, speaking XSMP through
// libSM on a local ICE socket as gnome-session and ksmserver do: a client that
// registers is given an id and at once asked to save its state locally; the
// test then asks it to save before a log-out, cancels that log-out or tells it
// to die. The clients find it through SESSION_MANAGER = address().
class XSessionManager : public QObject
{
    Q_OBJECT
public:
    XSessionManager();
    ~XSessionManager() override;

    bool isListening() const { return !m_address.isEmpty(); }
    // What went wrong when it is not listening.
    QString error() const { return m_error; }
    QString address() const { return m_address; }

    bool hasClient() const { return m_client != nullptr; }
    // The saves the client finished (SaveYourselfDone), the first one included.
    int savesDone() const { return m_savesDone; }
    // The first byte of the client's property `name` (a CARD8 such as
    // RestartStyleHint), if it set one.
    std::optional<int> card8Property(const char *name) const;

    // SaveYourself with these XSMP values (SmSaveGlobal, SmInteractStyleAny…).
    void saveYourself(int saveType, bool shutdown, int interactStyle);
    void shutdownCancelled();
    void die();

private:
    struct Callbacks;

    QString m_error;
    QString m_address;
    int m_listenCount = 0;
    _IceListenObj **m_listenObjects = nullptr;
    QList<QSocketNotifier *> m_listeners;
    // The one client's connection, once it asked for XSMP.
    _SmsConn *m_client = nullptr;
    bool m_savingForShutdown = false;
    int m_savesDone = 0;
    QMap<QByteArray, QByteArray> m_properties;
};
