// Ids and query values from outside in the URLs of requests to the family
// service. The input's lines are an id, then query names and values in turn.
#include "fuzzsupport.h"

#include "server/apiclient.h"
#include "server/carmadelserver.h"

#include <QHostAddress>
#include <QUrlQuery>

namespace {

QueryItems queryItems(const QStringList &lines)
{
    QueryItems items;
    for (qsizetype i = 1; i + 1 < lines.size(); i += 2)
        items.append({lines[i], lines[i + 1]});
    return items;
}

void checkQuery(const QUrl &url, const QueryItems &items)
{
    const auto decoded = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    FUZZ_CHECK(decoded.size() == items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        FUZZ_CHECK(decoded[i].first == items[i].name && decoded[i].second == items[i].value);
}

void checkSameService(const QUrl &url, const QUrl &base)
{
    FUZZ_CHECK(url.host() == base.host() && url.port() == base.port() && url.userInfo() == base.userInfo());
    FUZZ_CHECK(!url.hasFragment());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = QString::fromUtf8(Fuzz::bytes(data, size)).split(u'\n');
    const QString &id = lines.first();
    const QueryItems query = queryItems(lines);

    for (const char *baseText : {"https://family.carmadel.invalid/", "http://127.0.0.1:8080/base/"}) {
        const QUrl base(QString::fromLatin1(baseText));
        // The id stays one path segment under the base path, whatever it holds.
        const auto url = APIClient::requestURL(
            base, QStringLiteral("api/v1/devices/") + APIClient::pathSegment(id) + QStringLiteral("/apps"), query);
        if (id.isEmpty() || id == u"." || id == u"..") {
            FUZZ_CHECK(!url);
        } else {
            FUZZ_CHECK(url);
            FUZZ_CHECK(url->scheme() == base.scheme());
            checkSameService(*url, base);
            const QStringList segments = url->path(QUrl::FullyEncoded).split(u'/');
            const QStringList baseSegments = base.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
            FUZZ_CHECK(segments.size() == baseSegments.size() + 6);
            FUZZ_CHECK(QUrl::fromPercentEncoding(segments[segments.size() - 2].toLatin1()) == id);
            checkQuery(*url, query);
        }

        const auto socket = CarmadelServer::webSocketURL(base, query);
        FUZZ_CHECK(socket);
        FUZZ_CHECK(socket->scheme() == (base.scheme() == u"http" ? u"ws" : u"wss"));
        checkSameService(*socket, base);
        checkQuery(*socket, query);
    }

    // An address given to a dev build is https, or http on this computer.
    if (const auto base = CarmadelServer::parseBaseURL(id)) {
        FUZZ_CHECK(!base->host().isEmpty());
        FUZZ_CHECK(base->scheme() == u"https"
                   || (base->scheme() == u"http"
                       && (base->host() == u"localhost" || QHostAddress(base->host()).isLoopback())));
    }
    return 0;
}
