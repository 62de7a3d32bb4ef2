// The family service's error replies: an HTTP status (the first two bytes)
// and the body (the rest), read as the API client reads them and judged as
// the child agent judges what they say about its identity.
#include "fuzzsupport.h"

#include "rules/deviceidentitypolicy.h"
#include "server/apierror.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int status = data[0] << 8 | data[1];
    const QJsonObject reply = QJsonDocument::fromJson(Fuzz::bytes(data + 2, size - 2)).object();
    const APIError error = APIError::fromReply(status, reply);

    FUZZ_CHECK(error.status == status);
    const QJsonValue code = reply.value(QStringLiteral("code"));
    FUZZ_CHECK(code.isString() ? error.code == code.toString() : !error.code);
    const QJsonValue text = reply.value(QStringLiteral("error"));
    const QJsonValue message = reply.value(QStringLiteral("message"));
    if (text.isString())
        FUZZ_CHECK(error.message == text.toString());
    else if (message.isString())
        FUZZ_CHECK(error.message == message.toString());
    else
        FUZZ_CHECK(error.message.contains(QString::number(status)));

    // A code with a text of its own shows that text; any other shows the
    // server's message as it came.
    const QString shown = error.errorDescription();
    if (error.code && APIError::codeKeys().contains(*error.code))
        FUZZ_CHECK(!shown.isEmpty());
    else
        FUZZ_CHECK(shown == error.message);

    // The same reply again and again: the count of rejections stays within
    // its limit, and a server fault neither counts nor forgets.
    int rejections = 1;
    for (int round = 0; round <= DeviceIdentityPolicy::unauthLimit; ++round) {
        const auto reaction = DeviceIdentityPolicy::onResponse(error.status, error.code, rejections);
        FUZZ_CHECK(reaction.rejectCount >= 0 && reaction.rejectCount <= DeviceIdentityPolicy::unauthLimit);
        if (status == 0 || status >= 500)
            FUZZ_CHECK(reaction == (DeviceIdentityPolicy::Reaction{DeviceIdentityPolicy::Action::none, rejections}));
        rejections = reaction.rejectCount;
    }
    return 0;
}
