// The parent account's signed-in sessions as the family service lists them:
// the reply's "sessions" list read entry by entry, each shown as the sessions
// list shows it and ended by its id; an input that is no JSON object is read
// as a last-used time.
#include "fuzzsupport.h"

#include "rules/signedinsession.h"
#include "server/apiclient.h"
#include "server/parentapi.h"

#include <QJsonArray>
#include <QTimeZone>

namespace {

const Date now = Date::fromEpoch(1'765'800'000);

// Only the one strict form is a time, and it reads back as written.
void checkLastUsed(const QString &text)
{
    const auto lastUsed = SignedInSession::parseLastUsed(text);
    if (!lastUsed)
        return;
    FUZZ_CHECK(lastUsed->toDateTime().toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               == text);
}

// The path that ends a session names the service's sessions and the id as
// one segment of it.
void checkRevoke(const QString &id)
{
    const auto request = ParentApi::revokeSession(id);
    FUZZ_CHECK(request.has_value() == (!id.isEmpty() && id != u"." && id != u".."));
    if (!request)
        return;
    const QUrl base(QStringLiteral("https://family.carmadel.invalid/"));
    const auto url = APIClient::requestURL(base, request->path, request->query);
    FUZZ_CHECK(url && url->scheme() == base.scheme() && url->host() == base.host() && url->port() == -1);
    const QStringList segments = url->path(QUrl::FullyEncoded).split(u'/');
    FUZZ_CHECK(segments.size() == 6);
    FUZZ_CHECK(QUrl::fromPercentEncoding(segments.last().toLatin1()) == id);
}

void readEntry(const QJsonObject &json)
{
    const QJsonValue lastUsed = json.value(QStringLiteral("lastUsedAt"));
    if (lastUsed.isString())
        checkLastUsed(lastUsed.toString());

    const auto session = SignedInSession::fromJson(json);
    FUZZ_CHECK(session.has_value() == json.value(QStringLiteral("sessionId")).isString());
    if (!session)
        return;
    FUZZ_CHECK(session->lastUsedAt
               == (lastUsed.isString() ? SignedInSession::parseLastUsed(lastUsed.toString()) : std::nullopt));
    FUZZ_CHECK(!session->title().isEmpty());
    for (const QLocale &locale : {QLocale(QLocale::English), QLocale(QLocale::Vietnamese), QLocale(QLocale::Arabic)}) {
        const QString detail = session->detail(now, locale);
        // The current session says so and never when it was last used.
        if (session->isCurrent) {
            SignedInSession earlier = *session;
            earlier.lastUsedAt = now - 3600;
            FUZZ_CHECK(earlier.detail(now, locale) == detail);
        }
    }
    checkRevoke(session->id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::initApplication();
    const QByteArray input = Fuzz::bytes(data, size);
    const auto reply = Fuzz::object(input);
    if (!reply) {
        checkLastUsed(QString::fromUtf8(input));
        return 0;
    }
    readEntry(*reply);
    const QJsonArray entries = reply->value(QStringLiteral("sessions")).toArray();
    for (const QJsonValue &entry : entries)
        readEntry(entry.toObject());
    return 0;
}
