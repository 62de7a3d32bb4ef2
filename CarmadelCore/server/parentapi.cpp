/*
 * Builds the parent console's requests as plain values and reads the token replies; nothing here
 * does any network work. Most functions fill a JSON body or query and pass it to the local post()
 * or get(). Those that put an id into the path go through idPath() first and return nothing when
 * it refuses the id, so their callers have to test the result before sending. Replies are read
 * leniently by type: a missing or wrongly typed field counts as absent, and only a missing
 * required token rejects the whole reply.
 */
#include "parentapi.h"

#include "apiclient.h"
#include "deviceapi.h"

#include "rules/pairingcode.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

ParentRequest post(const char *path, const QJsonObject &body)
{
    return {QStringLiteral("POST"), key(path), {}, body};
}

ParentRequest get(const char *path, QueryItems query = {})
{
    return {QStringLiteral("GET"), key(path), std::move(query), std::nullopt};
}

// `prefix` followed by the id as one path segment (and `suffix`); nothing
// for an id that would read as no segment or as a dot segment.
std::optional<QString> idPath(const char *prefix, const QString &id, const char *suffix = "")
{
    // Dot segments are resolved when a URL is normalized: ".." with the suffix "/apps" would turn
    // "api/v1/devices/../apps" into "api/v1/apps". An empty id would address the collection
    // instead of one device or session.
    if (id.isEmpty() || id == u"." || id == u"..")
        return std::nullopt;
    return key(prefix) + APIClient::pathSegment(id) + key(suffix);
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

std::optional<QString> textAt(const QJsonObject &object, const char *name)
{
    // A missing key gives an undefined value, which is not a string, so absent, null and numeric
    // fields all come back as nothing. An empty string counts as present.
    const QJsonValue value = object.value(key(name));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

std::optional<SessionReply> SessionReply::fromJson(const QJsonObject &reply)
{
    // toObject() gives an empty object when "tokens" is missing or of another type, so that case
    // fails at the token check below without a test of its own.
    const QJsonObject tokens = reply.value(key("tokens")).toObject();
    const auto access = textAt(tokens, "accessToken");
    const auto refresh = textAt(tokens, "refreshToken");
    if (!access || !refresh)
        return std::nullopt;
    SessionReply session{*access, *refresh, std::nullopt};
    // The user is optional and does not decide success. If the object is there but lacks a field,
    // that field becomes an empty string, so a set user can still have an empty familyId.
    if (const QJsonValue user = reply.value(key("user")); user.isObject()) {
        const QJsonObject object = user.toObject();
        session.user
            = User{textAt(object, "familyId").value_or(QString()), textAt(object, "displayName").value_or(QString())};
    }
    return session;
}

std::optional<RefreshReply> RefreshReply::fromJson(const QJsonObject &reply)
{
    const QJsonObject tokens = reply.value(key("tokens")).toObject();
    const auto access = textAt(tokens, "accessToken");
    if (!access)
        return std::nullopt;
    // Only the access token is required. An unset refreshToken tells the caller that the reply
    // brought no replacement.
    return RefreshReply{*access, textAt(tokens, "refreshToken")};
}

QJsonObject CommandEnvelope::toJson() const
{
    QJsonObject json{
        {key("commandId"), commandId},           {key("familyId"), familyId}, {key("senderDeviceId"), senderDeviceId},
        {key("targetDeviceId"), targetDeviceId}, {key("type"), type},         {key("payload"), payload},
        {key("timestamp"), timestamp},           {key("nonce"), nonce},       {key("ttlSeconds"), ttlSeconds},
        {key("signature"), QString()},
    };
    if (localResult) {
        QJsonObject result{{key("state"), localResult->state}, {key("enforcementDetails"), localResult->detail}};
        // Any state other than "APPLIED" repeats the detail as the failure reason; an applied
        // command has no such key at all.
        if (localResult->state != u"APPLIED")
            result.insert(key("failureReason"), localResult->detail);
        json.insert(key("localResult"), result);
    }
    return json;
}

namespace ParentApi {

QString trimmed(const QString &text)
{
    return text.trimmed();
}

// Trimming stops at the first line break from either side: " \n Tab " becomes "\n Tab". For text
// of blanks only, begin reaches end, the second loop does not run and the result is empty.
QString trimmedSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace() && !isLineBreak(text[begin]))
        ++begin;
    while (end > begin && text[end - 1].isSpace() && !isLineBreak(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString firstCharacters(const QString &text, int count)
{
    // Counting clusters keeps an accented letter or a composed emoji whole, where a cut by QString
    // length could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        // toNextBoundary() gives -1 once the text is used up, so three characters with a count of
        // 60 return the whole text. A count of 0 skips the loop and returns an empty string.
        if (next < 0)
            return text;
        end = next;
    }
    return text.first(end);
}

QString pairingCode(const QString &typed)
{
    // When normalize() yields nothing the input is still sent, only tidied: " ab1 " goes out as
    // "AB1", leaving the verdict to the service.
    return PairingCode::normalize(typed).value_or(trimmedSpaces(typed).toUpper());
}

ParentRequest login(const QString &email, const QString &password, const QString &deviceId)
{
    // The password is not trimmed, here or in registerAccount(), since blanks may belong to it.
    return post("api/v1/auth/login",
                {{key("email"), trimmed(email)}, {key("password"), password}, {key("deviceId"), deviceId}});
}

ParentRequest forgotPassword(const QString &email)
{
    return post("api/v1/auth/password/forgot", {{key("email"), trimmed(email)}});
}

ParentRequest registerAccount(const QString &familyName, const QString &displayName, const QString &email,
                              const QString &password, const QString &deviceId)
{
    return post("api/v1/auth/register",
                {{key("familyName"), trimmed(familyName)},
                 {key("displayName"), trimmed(displayName)},
                 {key("email"), trimmed(email)},
                 {key("password"), password},
                 {key("deviceId"), deviceId}});
}

ParentRequest resendVerification(const QString &email)
{
    return post("api/v1/auth/email/resend", {{key("email"), trimmed(email)}});
}

ParentRequest refresh(const QString &refreshToken)
{
    return post("api/v1/auth/refresh", {{key("refreshToken"), refreshToken}});
}

ParentRequest logout()
{
    // Sends no body, so it cannot use post(), which always attaches an object.
    return {QStringLiteral("POST"), key("api/v1/auth/logout"), {}, std::nullopt};
}

ParentRequest family()
{
    return get("api/v1/family");
}

ParentRequest devices()
{
    return get("api/v1/devices");
}

ParentRequest history()
{
    // key() serves here only as a text conversion; the limit is a query value and so has to be a
    // string.
    return get("api/v1/commands/history", {{key("limit"), key("50")}});
}

ParentRequest extraTimeRequests()
{
    return get("api/v1/family/extra-time");
}

ParentRequest submitCommand(const CommandEnvelope &envelope)
{
    return post("api/v1/commands/submit", envelope.toJson());
}

ParentRequest respond(const QString &requestId, bool approve, std::optional<qint64> minutes)
{
    QJsonObject body{{key("requestId"), requestId}, {key("approve"), approve}};
    // Without minutes the key is left out, not sent as null. The value is independent of approve,
    // so minutes given with a refusal are sent too.
    if (minutes)
        body.insert(key("minutes"), *minutes);
    return post("api/v1/family/extra-time/respond", body);
}

std::optional<ParentRequest> renameDevice(const QString &deviceId, const QString &name)
{
    const auto path = idPath("api/v1/devices/", deviceId);
    if (!path)
        return std::nullopt;
    // The name goes out as given. Trimming and the cut to deviceNameLimit, for which
    // firstCharacters() is suited, are up to the caller.
    return ParentRequest{QStringLiteral("PUT"), *path, {}, QJsonObject{{key("deviceName"), name}}};
}

std::optional<ParentRequest> deleteDevice(const QString &deviceId)
{
    const auto path = idPath("api/v1/devices/", deviceId);
    if (!path)
        return std::nullopt;
    return ParentRequest{QStringLiteral("DELETE"), *path, {}, std::nullopt};
}

ParentRequest pairVerify(const QString &code)
{
    // The code is not normalized here or in pairConfirm(); run typed text through pairingCode()
    // before both calls.
    return post("api/v1/devices/pair/verify", {{key("pairingCode"), code}});
}

ParentRequest pairConfirm(const QString &code, const QString &name)
{
    QJsonObject body{{key("pairingCode"), code}};
    // A blank name is left out of the request. The trimmed text serves only for this test; a name
    // that passes is sent with its outer blanks.
    if (!trimmedSpaces(name).isEmpty())
        body.insert(key("deviceName"), name);
    return post("api/v1/devices/pair/confirm", body);
}

ParentRequest selfEnroll(const QString &deviceId, const QString &osVersion, const QString &deviceName)
{
    return post("api/v1/devices/self-enroll",
                {{key("deviceId"), deviceId},
                 {key("platform"), DeviceAPI::platform()},
                 {key("osVersion"), osVersion},
                 {key("deviceName"), deviceName}});
}

ParentRequest policy(const QString &deviceId)
{
    // The id is a query value here, not a path segment, so idPath() is not needed and a request is
    // always returned.
    return get("api/v1/policies", {{key("deviceId"), deviceId}});
}

// Combines the edited rules with settings taken from base, the policy the edit started from. The
// rule list is sent whole, so an empty list sends an empty array. Of base, only the restriction
// mode, the reminder settings and the requested restrictions are passed on.
ParentRequest updatePolicy(const QString &deviceId, qint64 baseVersion, const QJsonObject &base,
                           const QList<ScheduleRule> &rules)
{
    QJsonArray ruleObjects;
    for (const ScheduleRule &rule : rules)
        ruleObjects.append(rule.toJson());
    const QJsonValue mode = base.value(key("restrictionMode"));
    // Settings the editor does not touch go back exactly as they came.
    const auto carried = [&base](const char *name) {
        // An absent setting becomes an empty object. One that is present is passed on whatever its
        // type, even null.
        return base.contains(key(name)) ? base.value(key(name)) : QJsonValue(QJsonObject());
    };
    return post("api/v1/policies/update",
                {{key("deviceId"), deviceId},
                 {key("baseVersion"), baseVersion},
                 {key("restrictionMode"), mode.isString() ? mode.toString() : QStringLiteral("BLOCKLIST")},
                 {key("scheduleRules"), ruleObjects},
                 {key("reminderSettings"), carried("reminderSettings")},
                 {key("requestedRestrictions"), carried("requestedRestrictions")}});
}

std::optional<ParentRequest> deviceApps(const QString &deviceId)
{
    const auto path = idPath("api/v1/devices/", deviceId, "/apps");
    if (!path)
        return std::nullopt;
    return ParentRequest{QStringLiteral("GET"), *path, {}, std::nullopt};
}

ParentRequest pinStatus()
{
    return get("api/v1/auth/pin/status");
}

ParentRequest verifyPin(const QString &pin)
{
    return post("api/v1/auth/pin/verify", {{key("pin"), pin}});
}

ParentRequest savePin(const std::optional<QString> &currentPin, const QString &newPin)
{
    QJsonObject body{{key("newPin"), newPin}};
    // An empty current PIN is treated like none, so the key appears only when there is something
    // to check.
    if (currentPin && !currentPin->isEmpty())
        body.insert(key("currentPin"), *currentPin);
    return post("api/v1/auth/pin", body);
}

ParentRequest resetPin(const QString &password, const QString &newPin)
{
    return post("api/v1/auth/pin/reset", {{key("password"), password}, {key("newPin"), newPin}});
}

ParentRequest sessions()
{
    return get("api/v1/auth/sessions");
}

std::optional<ParentRequest> revokeSession(const QString &sessionId)
{
    const auto path = idPath("api/v1/auth/sessions/", sessionId);
    if (!path)
        return std::nullopt;
    return ParentRequest{QStringLiteral("DELETE"), *path, {}, std::nullopt};
}

ParentRequest revokeOtherSessions()
{
    // The empty braces make an empty JSON object, so this request has a body "{}", unlike
    // logout().
    return post("api/v1/auth/sessions/revoke-others", {});
}

ParentRequest reauthenticate(const QString &password)
{
    return post("api/v1/auth/reauth", {{key("provider"), QStringLiteral("password")}, {key("password"), password}});
}

} // namespace ParentApi
