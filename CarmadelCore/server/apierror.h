#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// The one error every failed call to the family service throws.
struct APIError
{
    // HTTP status of the reply; 0 when no reply came.
    int status = 0;
    // The reply's "code" text; "OFFLINE" when no reply came.
    std::optional<QString> code;
    // The reply's "error" text, else its "message" text, else a generic text.
    QString message;

    bool operator==(const APIError &) const = default;

    // No reply came: status 0, code "OFFLINE" and the "err.offline" text.
    static APIError offline();
    // Nothing was sent, as the build has no service address (its address is
    // the placeholder): status 0, code "NO_SERVICE" and the "err.no_service"
    // text.
    static APIError noService();
    // The error a reply with an HTTP status outside 2xx stands for: its
    // "code" and "error" (else "message") texts, or the generic text with
    // the status.
    static APIError fromReply(int status, const QJsonObject &reply);

    // Server error codes that have a text of their own, to their text keys.
    static const QHash<QString, QString> &codeKeys();

    // The text shown for the error: the text of its code's key in the current
    // interface language when the code has one, otherwise the message. Read
    // anew each time, so it follows a change of language.
    QString errorDescription() const;
};
