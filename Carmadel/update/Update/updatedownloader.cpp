/*
 * Fetches a small body into memory or a large one into a file, both through finish(), which
 * decides whether an HTTP answer came at all. Size limits are enforced while data arrives: a
 * handler sets a flag and aborts the reply. The abort makes finish() throw, so the flags are read
 * first and the real cause is reported. The status is judged after that.
 */
#include "updatedownloader.h"

#include "updatefailure.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace UpdateDownloader {

namespace {

struct DeleteLater
{
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect(); // its handlers refer to the finished coroutine
        // The coroutine may have been resumed from one of the reply's own signals, so the deletion
        // waits for the event loop.
        reply->deleteLater();
    }
};
using Reply = std::unique_ptr<QNetworkReply, DeleteLater>;

QNetworkRequest requestFor(const QUrl &url, std::chrono::milliseconds idle)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt restarts this timeout whenever data moves; the limit in finish() covers the whole
    // transfer.
    request.setTransferTimeout(int(idle.count()));
    return request;
}

// Waits for the reply and throws when no HTTP answer came; the status otherwise.
QCoro::Task<int> finish(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    const bool finished = co_await qCoro(reply).waitForFinished(limit);
    if (!finished)
        reply->abort();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also reports HTTP statuses as errors, from ContentAccessDenied (201) upwards: a 404 is
    // error 203 and is returned as a status. Lower codes are network or proxy trouble, so a
    // connection lost halfway throws even though its status was 200.
    if (!finished || !status.isValid()
        || (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied))
        throw UpdateFailure{reply->errorString()};
    co_return status.toInt();
}

} // namespace

QCoro::Task<std::optional<QByteArray>> fetchManifest(QNetworkAccessManager &network, QUrl url)
{
    const Reply reply(network.get(requestFor(url, manifestTimeout)));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, raw = reply.get()](qint64 received, qint64 announced) {
                         // An unknown length is announced as -1 and passes. The limit is 262,144
                         // bytes: a body of exactly that size is accepted, one byte more is not.
                         if (!tooLarge && (received > maxManifestSize || announced > maxManifestSize)) {
                             tooLarge = true;
                             raw->abort();
                         }
                     });
    int status = 0;
    try {
        status = co_await finish(reply.get(), manifestTimeout);
    } catch (const UpdateFailure &) {
        if (!tooLarge)
            throw;
    }
    if (tooLarge)
        throw UpdateError::tooLarge;
    if (status != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}

// A failed download can leave a partial file at `path`; this function does not remove it.
QCoro::Task<> download(QNetworkAccessManager &network, QUrl url, QString path, qint64 maxSize)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UpdateFailure{file.errorString()};
    const Reply reply(network.get(requestFor(url, idleTimeout)));
    qint64 received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const auto drain = [&, raw = reply.get()] {
        if (tooLarge)
            return;
        const QByteArray chunk = raw->readAll();
        received += chunk.size();
        // Counted before writing, so the chunk that crosses the limit is not written.
        if (received > maxSize) {
            tooLarge = true;
            raw->abort();
        } else if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            raw->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
    int status = 0;
    try {
        status = co_await finish(reply.get(), downloadLimit);
    } catch (const UpdateFailure &) {
        if (!tooLarge && !writeFailed)
            throw;
    }
    if (tooLarge)
        throw UpdateFailure::fromKey(QStringLiteral("upd.size_mismatch"));
    if (writeFailed)
        throw UpdateFailure{file.errorString()};
    if (status != 200)
        throw UpdateFailure::fromKey(QStringLiteral("upd.download_failed"));
    drain();
    if (tooLarge)
        throw UpdateFailure::fromKey(QStringLiteral("upd.size_mismatch"));
    // QFile buffers writes, so a full disk may show only here.
    if (!file.flush())
        throw UpdateFailure{file.errorString()};
}

} // namespace UpdateDownloader
