#pragma once

#include "update/updateerror.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

// Fetches the update manifest and release files over HTTPS.
namespace UpdateDownloader {

// A download gives up when no data arrived for this long, and in any case
// after the longer limit.
inline constexpr std::chrono::seconds idleTimeout{30};
inline constexpr std::chrono::minutes downloadLimit{30};
inline constexpr std::chrono::seconds manifestTimeout{20};
// A manifest is a few kilobytes of signed JSON.
inline constexpr qint64 maxManifestSize = qint64{256} * 1024;

// The body of a GET that answered 200, never from a cache; nothing for any
// other status. A transport failure or a timeout throws UpdateFailure with
// the system's text; a body (or announced length) past `maxManifestSize`
// stops the transfer there and throws UpdateError::tooLarge.
QCoro::Task<std::optional<QByteArray>> fetchManifest(QNetworkAccessManager &network, QUrl url);

// Writes the file at `url` to `path`. Throws UpdateFailure: "upd.size_mismatch"
// once more than `maxSize` bytes arrived (the transfer stops there),
// "upd.download_failed" for a status other than 200, the system's text for a
// transport failure or a timeout.
QCoro::Task<> download(QNetworkAccessManager &network, QUrl url, QString path, qint64 maxSize);

} // namespace UpdateDownloader
