/*
 * Builds the errors of the family service and picks the text shown for them. The factories store a
 * message in the language of that moment, while errorDescription() looks the code up again at each
 * call. A code with a key therefore follows a language change; other errors keep their stored
 * message.
 */
#include "apierror.h"

#include "texts/mactext.h"

// A code listed here takes precedence over the server's own wording. Codes may share a key, as
// "PIN_LOCKED" and "REAUTH_LOCKED" do.
const QHash<QString, QString> &APIError::codeKeys()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("OFFLINE"), QStringLiteral("err.offline")},
        {QStringLiteral("NO_SERVICE"), QStringLiteral("err.no_service")},
        {QStringLiteral("PIN_INCORRECT"), QStringLiteral("gate.wrong_pin")},
        {QStringLiteral("PIN_LOCKED"), QStringLiteral("gate.too_many")},
        {QStringLiteral("PIN_NOT_SET"), QStringLiteral("gate.pin_not_set")},
        {QStringLiteral("CHILD_DEVICE_LOCKED"), QStringLiteral("login.device_locked")},
        {QStringLiteral("DEVICE_IN_OTHER_FAMILY"), QStringLiteral("device.other_family")},
        {QStringLiteral("DEVICE_ALREADY_REGISTERED"), QStringLiteral("device.other_family")},
        {QStringLiteral("THIS_DEVICE_NOT_MANAGED"), QStringLiteral("self.not_managed")},
        {QStringLiteral("INVALID_PIN_FORMAT"), QStringLiteral("gate.pin_format")},
        {QStringLiteral("REAUTH_LOCKED"), QStringLiteral("gate.too_many")},
    };
    return table;
}

APIError APIError::offline()
{
    return APIError{0, QStringLiteral("OFFLINE"), MacText::t(QStringLiteral("err.offline"))};
}

APIError APIError::noService()
{
    return APIError{0, QStringLiteral("NO_SERVICE"), MacText::t(QStringLiteral("err.no_service"))};
}

APIError APIError::fromReply(int status, const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QLatin1StringView("code"));
    const QJsonValue error = reply.value(QLatin1StringView("error"));
    const QJsonValue message = reply.value(QLatin1StringView("message"));
    QString text;
    // Only JSON strings count, so an "error" holding an object falls through to "message". A 502
    // with neither gets the generic text with "502" filled in.
    if (error.isString())
        text = error.toString();
    else if (message.isString())
        text = message.toString();
    else
        text = MacText::t(QStringLiteral("err.server_status"), {{QStringLiteral("a"), QString::number(status)}});
    // A "code" that is not a string, such as a number, is dropped, and errorDescription() then
    // shows the message.
    return APIError{status, code.isString() ? std::optional(code.toString()) : std::nullopt, text};
}

QString APIError::errorDescription() const
{
    if (code) {
        const auto key = codeKeys().constFind(*code);
        if (key != codeKeys().cend())
            return MacText::t(*key);
    }
    return message;
}
