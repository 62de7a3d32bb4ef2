#include "dbusstandin.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTimer>

namespace Fuzz {

quint8 ReplyReader::byte()
{
    return m_at < m_input.size() ? quint8(m_input[m_at++]) : 0;
}

quint32 ReplyReader::number()
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | byte();
    return value;
}

// Without zero bytes, which a D-Bus string cannot hold.
QString ReplyReader::text()
{
    const quint8 length = byte() % 48;
    QByteArray bytes = m_input.mid(m_at, length);
    m_at += bytes.size();
    bytes.replace('\0', "");
    return QString::fromUtf8(bytes);
}

QStringList ReplyReader::texts()
{
    QStringList list;
    for (int count = byte() % 6; count > 0; --count)
        list.append(text());
    return list;
}

// Always well formed: a message with another path is never sent.
QDBusObjectPath ReplyReader::path()
{
    QString path;
    for (int segments = byte() % 6 + 1; segments > 0; --segments) {
        QString segment;
        const QString chars = text();
        for (const QChar c : chars) {
            if (c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_'))
                segment += c;
        }
        path += u'/' + (segment.isEmpty() ? QStringLiteral("_") : segment);
    }
    return QDBusObjectPath(path);
}

QList<QDBusObjectPath> ReplyReader::paths()
{
    QList<QDBusObjectPath> list;
    for (int count = byte() % 4; count > 0; --count)
        list.append(path());
    return list;
}

QVariant ReplyReader::value(int depth)
{
    constexpr int deepest = 3;
    switch (byte() % 10) {
    case 0:
        return QVariant::fromValue(number());
    case 1:
        return QVariant::fromValue(qint32(number()));
    case 2:
        return QVariant::fromValue(bool(byte() & 1));
    case 3:
        return text();
    case 4:
        return texts();
    case 5:
        return QVariant::fromValue(path());
    case 6:
        return QVariant::fromValue(paths());
    case 7:
        return QVariant::fromValue(QDBusVariant(depth < deepest ? value(depth + 1) : QVariant(text())));
    case 8:
        return text().toUtf8();
    default: {
        QVariantMap map;
        for (int count = byte() % 4; count > 0 && depth < deepest; --count)
            map.insert(text(), value(depth + 1));
        return map;
    }
    }
}

QDBusMessage ReplyReader::replyTo(const QDBusMessage &call)
{
    static const QString errors[] = {
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
        QStringLiteral("org.freedesktop.DBus.Error.Failed"),
    };
    const quint8 kind = byte();
    if (kind % 8 < 2)
        return call.createErrorReply(errors[kind % 3], text());
    QVariantList arguments;
    for (int count = kind % 4; count > 0; --count)
        arguments.append(value());
    return call.createReply(arguments);
}

DBusStandIn &DBusStandIn::instance()
{
    initApplication();
    // Never destroyed: calls may still be on their way when the run ends.
    static DBusStandIn *const made = new DBusStandIn;
    return *made;
}

DBusStandIn::DBusStandIn()
{
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    bool serving = false;
    // Listens until the client is served: the connection ends with it, before
    // `serving` does.
    const QObject listening;
    QObject::connect(&m_server, &QDBusServer::newConnection, &listening,
                     [this, served = &serving](const QDBusConnection &connection) {
                         *served = QDBusConnection(connection)
                                       .registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
                     });
    m_client = QDBusConnection::connectToPeer(m_server.address(), QStringLiteral("fuzz-client"));
    FUZZ_CHECK(m_client.isConnected());
    spinUntil([&] { return serving; });
}

void DBusStandIn::answerWith(QByteArray input)
{
    m_replies = ReplyReader(std::move(input));
    m_calls.clear();
    m_answers.clear();
}

bool DBusStandIn::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // The bus's own calls (a client watching a name) are not the service's
    // to answer.
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() == u"org.freedesktop.DBus")
        return false;
    const QDBusMessage answer = m_replies.replyTo(message);
    m_calls.append(message);
    m_answers.append(answer);
    FUZZ_CHECK(connection.send(answer));
    return true;
}

// Sleeps until an event comes (the answer handed over by Qt's D-Bus thread):
// spinning instead would take the processor from that very thread. A timer
// wakes the wait now and then to look at the deadline; an answer already in
// needs no timer.
void spinUntil(const std::function<bool()> &done)
{
    if (done())
        return;
    constexpr int waitMs = 10'000;
    constexpr int lookMs = 100;
    const QDeadlineTimer deadline(waitMs);
    QTimer wake;
    wake.start(lookMs);
    while (!done()) {
        FUZZ_CHECK(!deadline.hasExpired());
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool settled(QObject &client)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return client.findChildren<QDBusPendingCallWatcher *>().isEmpty();
}

} // namespace Fuzz
