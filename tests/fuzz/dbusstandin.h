#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QList>
#include <QMetaType>
#include <QVariant>

#include <functional>
#include <optional>

namespace Fuzz {

// Replies of a D-Bus service decoded from the input's bytes. Any program may
// own a service name nobody else has taken, so a reply can hold any values of
// any type. Each reply takes one byte that makes it an error (ServiceUnknown,
// NotSupported or Failed, with a message) or a reply of up to three values;
// each value takes one byte for its type: uint32, int32, boolean, string,
// string list, object path, list of object paths, variant, byte array or a
// map of strings to variants. A string is a length byte and that many bytes;
// a list a count byte and its elements; numbers are four bytes, big-endian.
// An exhausted input reads as zeros.
class ReplyReader
{
public:
    explicit ReplyReader(QByteArray input = {})
        : m_input(std::move(input))
    {
    }

    QDBusMessage replyTo(const QDBusMessage &call);

private:
    quint8 byte();
    quint32 number();
    QString text();
    QStringList texts();
    QDBusObjectPath path();
    QList<QDBusObjectPath> paths();
    QVariant value(int depth = 0);

    QByteArray m_input;
    qsizetype m_at = 0;
};

// A stand-in for the desktop's services, answering every call with the next
// reply of the input, and one client connection to it. They talk over a
// peer-to-peer connection of this process, so every reply is marshalled and
// read back as from any other program. One serves the whole run.
class DBusStandIn final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static DBusStandIn &instance();

    // Starts an input: its replies, and no calls yet.
    void answerWith(QByteArray input);
    QDBusConnection client() const { return m_client; }
    const QList<QDBusMessage> &calls() const { return m_calls; }
    // The reply each call got.
    const QList<QDBusMessage> &answers() const { return m_answers; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &) const override { return {}; }

private:
    DBusStandIn();

    QDBusServer m_server;
    QDBusConnection m_client{QString()};
    ReplyReader m_replies;
    QList<QDBusMessage> m_calls;
    QList<QDBusMessage> m_answers;
};

// Runs the event loop, sleeping while there is nothing to do, until `done`
// holds; fails after ten seconds.
void spinUntil(const std::function<bool()> &done);

// Whether a client has read every answer it asked for: the call watchers it
// owns are gone.
bool settled(QObject &client);

// The first value of a reply when it has that type; `only` asks that it be
// the reply's one value.
template <typename T>
std::optional<T> firstValue(const QDBusMessage &reply, bool only)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || (only && reply.arguments().size() != 1)
        || reply.arguments().constFirst().metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return reply.arguments().constFirst().value<T>();
}

} // namespace Fuzz
