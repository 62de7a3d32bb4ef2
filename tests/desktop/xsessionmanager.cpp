/*
 * Plays the session manager's side of XSMP from inside the Qt event loop. The constructor hands
 * libSM its callbacks and opens the listening sockets; a notifier on each socket accepts
 * connections, and the connection watch gives every accepted one a notifier of its own that feeds
 * libICE. Reading there is what makes libSM call the functions in Callbacks, which keep the
 * client, its properties and its finished saves in the XSessionManager. The public calls go the
 * other way, sending to that client, and do nothing while there is none.
 */
#include "xsessionmanager.h"

#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdlib>

// libICE's own switch to leave a transport unused: the session manager listens
// on the local socket only, never on TCP.
// NOLINTNEXTLINE(bugprone-reserved-identifier): libICE's name
extern "C" int _IceTransNoListen(const char *protocol);

namespace {

// Serves both as the check given to SmsInitialize and as the one set on each listening object, so
// a client without ICE authentication data is let in.
Bool anyLocalClient(char *)
{
    return True;
}

// The default ends the whole process when a client's connection breaks.
void ignoreBrokenConnection(IceConn)
{
}

} // namespace

// Static functions, because libSM takes plain C function pointers; nested in the class so that
// they reach its private members. The manager travels as the `data` pointer.
struct XSessionManager::Callbacks
{
    static XSessionManager *self(SmPointer data) { return static_cast<XSessionManager *>(data); }

    // Every callback assigned below needs its bit in `mask`. Returning 1 accepts the client.
    static Status newClient(SmsConn conn, SmPointer data, unsigned long *mask, SmsCallbacks *callbacks, char **)
    {
        self(data)->m_client = conn;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
        callbacks->register_client = {registerClient, data};
        callbacks->interact_request = {interactRequest, data};
        callbacks->interact_done = {interactDone, data};
        callbacks->save_yourself_request = {saveYourselfRequest, data};
        callbacks->save_yourself_phase2_request = {saveYourselfPhase2Request, data};
        callbacks->save_yourself_done = {saveYourselfDone, data};
        callbacks->close_connection = {closeConnection, data};
        callbacks->set_properties = {setProperties, data};
        callbacks->delete_properties = {deleteProperties, data};
        callbacks->get_properties = {getProperties, data};
        return 1;
    }

    // An id from an earlier session is freed without being looked up, so a client that resumes
    // gets a new id like any other. The reply goes out before the first save request, since the
    // client waits for its id.
    static Status registerClient(SmsConn conn, SmPointer, char *previousId)
    {
        std::free(previousId);
        char *id = SmsGenerateClientID(conn);
        if (!id)
            return 0;
        SmsRegisterClientReply(conn, id);
        std::free(id);
        // A new client saves its state once, locally, at once.
        SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
        return 1;
    }

    // With a single client there is nobody to take turns with, so interaction and phase 2 are
    // granted as soon as they are asked for.
    static void interactRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
    static void interactDone(SmsConn, SmPointer, Bool) {}
    static void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
    static void saveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

    static void saveYourselfDone(SmsConn conn, SmPointer data, Bool)
    {
        // The save after registering makes this 1 and is answered with SaveComplete; a following
        // saveYourself() with `shutdown` set makes it 2 and is left unanswered until
        // shutdownCancelled() or die().
        ++self(data)->m_savesDone;
        // A save before a log-out waits for the log-out's outcome instead.
        if (!self(data)->m_savingForShutdown)
            SmsSaveComplete(conn);
    }

    static void closeConnection(SmsConn conn, SmPointer data, int count, char **reasons)
    {
        SmFreeReasons(count, reasons);
        // Fetched first, because SmsCleanUp frees `conn`. With shutdown negotiation off, the close
        // doesn't wait for the client's consent.
        IceConn ice = SmsGetIceConnection(conn);
        SmsCleanUp(conn);
        IceSetShutdownNegotiation(ice, False);
        IceCloseConnection(ice);
        self(data)->m_client = nullptr;
    }

    static void setProperties(SmsConn, SmPointer data, int count, SmProp **properties)
    {
        for (int i = 0; i < count; ++i) {
            const SmProp &property = *properties[i];
            // Copies the first value only, replacing an earlier one of the same name; a property
            // without values is stored empty. The copy matters because the callback owns the
            // properties and their array, and frees both.
            self(data)->m_properties.insert(
                QByteArray(property.name),
                property.num_vals > 0
                    ? QByteArray(static_cast<const char *>(property.vals[0].value), property.vals[0].length)
                    : QByteArray());
            SmFreeProperty(properties[i]);
        }
        std::free(properties);
    }

    static void deleteProperties(SmsConn, SmPointer data, int count, char **names)
    {
        for (int i = 0; i < count; ++i) {
            self(data)->m_properties.remove(QByteArray(names[i]));
            std::free(names[i]);
        }
        std::free(names);
    }

    static void getProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

    // Every ICE connection, from its acceptance to its end, is served from
    // the event loop.
    static void watch(IceConn ice, IcePointer data, Bool opening, IcePointer *watchData)
    {
        if (!opening) {
            // The close can come from within this notifier's own handler, so deleting it directly
            // would destroy the lambda while it runs.
            static_cast<QSocketNotifier *>(*watchData)->deleteLater();
            return;
        }
        auto *notifier = new QSocketNotifier(IceConnectionNumber(ice), QSocketNotifier::Read,
                                             static_cast<XSessionManager *>(data));
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [ice, notifier] {
            if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                notifier->setEnabled(false);
                IceSetShutdownNegotiation(ice, False);
                IceCloseConnection(ice);
            }
        });
        *watchData = notifier;
    }
};

XSessionManager::XSessionManager()
{
    IceSetIOErrorHandler(ignoreBrokenConnection);
    char error[256] = {};
    if (!SmsInitialize("Carmadel tests", "1.0", Callbacks::newClient, this, anyLocalClient, sizeof error, error)) {
        m_error = QString::fromLocal8Bit(error);
        return;
    }
    IceAddConnectionWatch(Callbacks::watch, this);
    // Has to precede IceListenForConnections, which opens the transports.
    _IceTransNoListen("tcp");
    IceListenObj *objects = nullptr;
    if (!IceListenForConnections(&m_listenCount, &objects, sizeof error, error)) {
        m_error = QString::fromLocal8Bit(error);
        return;
    }
    // Set only once listening succeeded, so the destructor frees nothing that was never opened.
    m_listenObjects = objects;
    for (int i = 0; i < m_listenCount; ++i) {
        IceListenObj object = objects[i];
        IceSetHostBasedAuthProc(object, anyLocalClient);
        auto *listener = new QSocketNotifier(IceGetListenConnectionNumber(object), QSocketNotifier::Read, this);
        connect(listener, &QSocketNotifier::activated, this, [object] {
            // The connection is set up by its first messages, through the watch.
            IceAcceptStatus status;
            IceAcceptConnection(object, &status);
        });
        m_listeners.append(listener);
    }
    char *address = IceComposeNetworkIdList(m_listenCount, objects);
    m_address = QString::fromLocal8Bit(address);
    std::free(address);
}

XSessionManager::~XSessionManager()
{
    // The notifiers go before the sockets they watch are closed, and the watch is removed so that
    // libICE no longer calls into a destroyed manager.
    qDeleteAll(m_listeners);
    if (m_listenObjects)
        IceFreeListenObjs(m_listenCount, m_listenObjects);
    IceRemoveConnectionWatch(Callbacks::watch, this);
}

std::optional<int> XSessionManager::card8Property(const char *name) const
{
    const auto property = m_properties.constFind(QByteArray(name));
    if (property == m_properties.cend() || property->isEmpty())
        return std::nullopt;
    // Through quint8, so that a byte of 0xFF reads as 255 and not as -1.
    return int(quint8(property->at(0)));
}

void XSessionManager::saveYourself(int saveType, bool shutdown, int interactStyle)
{
    if (!m_client)
        return;
    // Recorded before the request is sent, since saveYourselfDone() decides by it; a later save
    // without `shutdown` clears it again.
    m_savingForShutdown = shutdown;
    SmsSaveYourself(m_client, saveType, shutdown ? True : False, interactStyle, False);
}

void XSessionManager::shutdownCancelled()
{
    if (!m_client)
        return;
    m_savingForShutdown = false;
    SmsShutdownCancelled(m_client);
}

// The client stays set until it closes its connection in response, so hasClient() tells when it
// has left.
void XSessionManager::die()
{
    if (m_client)
        SmsDie(m_client);
}
