#pragma once

#include "queryitem.h"

#include "rules/schedulerule.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One request of the parent console to the family service, as a value: the
// wire form of every parent endpoint lives here, so it can be checked without
// a server. Paths are relative to the service base URL.
struct ParentRequest
{
    QString method;
    QString path;
    QueryItems query;
    std::optional<QJsonObject> body;

    bool operator==(const ParentRequest &) const = default;
};

// The access and refresh tokens a sign-in, a registration or a refresh hands
// out, and the parent's family and name when the reply names them.
struct SessionReply
{
    QString accessToken;
    QString refreshToken;
    struct User
    {
        QString familyId;
        QString displayName;
        bool operator==(const User &) const = default;
    };
    std::optional<User> user;

    // Both tokens as texts under "tokens"; nothing otherwise.
    static std::optional<SessionReply> fromJson(const QJsonObject &reply);
    bool operator==(const SessionReply &) const = default;
};

// The tokens of a refresh reply: the new access token, and the refresh token
// when the service rotated it.
struct RefreshReply
{
    QString accessToken;
    std::optional<QString> refreshToken;

    static std::optional<RefreshReply> fromJson(const QJsonObject &reply);
    bool operator==(const RefreshReply &) const = default;
};

// Everything a command envelope carries besides the fixed values.
struct CommandEnvelope
{
    QString commandId;
    QString familyId;
    QString senderDeviceId;
    QString targetDeviceId;
    QString type;
    QJsonObject payload;
    qint64 timestamp = 0;
    QString nonce;
    // The outcome of a command that already ran on this computer.
    struct LocalResult
    {
        QString state;
        QString detail;
        bool operator==(const LocalResult &) const = default;
    };
    std::optional<LocalResult> localResult;

    static constexpr qint64 ttlSeconds = 900;
    QJsonObject toJson() const;
    bool operator==(const CommandEnvelope &) const = default;
};

namespace ParentApi {

// White space and line breaks removed at both ends.
QString trimmed(const QString &text);
// White space removed at both ends; line breaks stay.
QString trimmedSpaces(const QString &text);
// The first `count` characters as the user sees them (grapheme clusters).
QString firstCharacters(const QString &text, int count);
// The pairing code to send for what the parent typed: "CM-" and six digits
// when exactly six digits were typed, else the text with its blanks trimmed
// in upper case.
QString pairingCode(const QString &typed);
// A device name is saved with at most this many characters.
inline constexpr int deviceNameLimit = 60;

// Account.
ParentRequest login(const QString &email, const QString &password, const QString &deviceId);
ParentRequest forgotPassword(const QString &email);
ParentRequest registerAccount(const QString &familyName, const QString &displayName, const QString &email,
                              const QString &password, const QString &deviceId);
ParentRequest resendVerification(const QString &email);
ParentRequest refresh(const QString &refreshToken);
ParentRequest logout();

// Family lists.
ParentRequest family();
ParentRequest devices();
ParentRequest history();
ParentRequest extraTimeRequests();

// Commands and answers.
ParentRequest submitCommand(const CommandEnvelope &envelope);
ParentRequest respond(const QString &requestId, bool approve, std::optional<qint64> minutes);

// Devices. Nothing when the id cannot be one path segment.
std::optional<ParentRequest> renameDevice(const QString &deviceId, const QString &name);
std::optional<ParentRequest> deleteDevice(const QString &deviceId);
ParentRequest pairVerify(const QString &code);
ParentRequest pairConfirm(const QString &code, const QString &name);
ParentRequest selfEnroll(const QString &deviceId, const QString &osVersion, const QString &deviceName);

// Policies and apps.
ParentRequest policy(const QString &deviceId);
ParentRequest updatePolicy(const QString &deviceId, qint64 baseVersion, const QJsonObject &base,
                           const QList<ScheduleRule> &rules);
std::optional<ParentRequest> deviceApps(const QString &deviceId);

// Parent PIN.
ParentRequest pinStatus();
ParentRequest verifyPin(const QString &pin);
ParentRequest savePin(const std::optional<QString> &currentPin, const QString &newPin);
ParentRequest resetPin(const QString &password, const QString &newPin);

// Signed-in sessions.
ParentRequest sessions();
std::optional<ParentRequest> revokeSession(const QString &sessionId);
ParentRequest revokeOtherSessions();
ParentRequest reauthenticate(const QString &password);

} // namespace ParentApi
