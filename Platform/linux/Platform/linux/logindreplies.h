#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class QDBusMessage;

namespace Platform {

// What logind's replies and property changes tell about the user's session,
// each read by its signature: a reply of another shape, or a property of
// another type, tells nothing.
namespace LogindReplies {

// The session a GetSessionByPID or GetSession reply ("o") names; empty when
// it names none.
QString sessionPath(const QDBusMessage &reply);
// The session the user's Display property names: a Get reply holding a
// variant of (id, object path), "v" of "(so)"; empty when the user has none
// (an empty id).
QString displaySession(const QDBusMessage &reply);

// The session's lock hint and activity, each a boolean; nothing for one that
// is missing or of another type.
struct SessionState
{
    std::optional<bool> lockedHint;
    std::optional<bool> active;
    bool operator==(const SessionState &) const = default;
};
// From the session's properties, as GetAll ("a{sv}") or PropertiesChanged
// hand them over.
SessionState sessionState(const QVariantMap &properties);
// From a GetAll reply; nothing known when the reply is no "a{sv}".
SessionState sessionStateOf(const QDBusMessage &reply);

} // namespace LogindReplies

} // namespace Platform
