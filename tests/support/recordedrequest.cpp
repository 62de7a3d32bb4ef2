/*
 * Parses a request head into method, path, query and headers, and decodes parts of the stored
 * request on demand. fromHead() leaves the body empty, so the caller has to fill it before json()
 * can find anything. Decoding works on copies, and the stored path stays percent-encoded.
 */
#include "recordedrequest.h"

#include <QJsonDocument>
#include <QUrl>

std::optional<RecordedRequest> RecordedRequest::fromHead(QByteArrayView head)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !requestLine[1].startsWith('/'))
        return std::nullopt;

    RecordedRequest request;
    request.method = requestLine[0];
    const QByteArray &target = requestLine[1];
    const qsizetype queryStart = target.indexOf('?');
    request.path = QString::fromLatin1(target.first(queryStart < 0 ? target.size() : queryStart));
    if (queryStart >= 0)
        request.query = QUrlQuery(QString::fromLatin1(target.mid(queryStart + 1)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Refuses an empty line too, so the head must come without a trailing line break. The
        // first colon splits: "Host: a:80" keeps "a:80" as its value.
        if (colon <= 0)
            return std::nullopt;
        request.headers.emplace_back(line.first(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return request;
}

QStringList RecordedRequest::segments() const
{
    QStringList decoded;
    // Splitting comes before decoding, so an encoded slash stays inside its segment. Without
    // mid(1) the leading "/" would add an empty first segment; the path "/" alone gives one empty
    // segment.
    const QStringList encoded = path.mid(1).split(u'/');
    for (const QString &segment : encoded)
        decoded.append(QUrl::fromPercentEncoding(segment.toLatin1()));
    return decoded;
}

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[headerName, value] : headers) {
        if (name.compare(headerName, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}
