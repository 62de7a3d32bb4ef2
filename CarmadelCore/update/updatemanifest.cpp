/*
 * Turns a downloaded manifest into an offer, nothing, or a thrown UpdateError. verifyAndParse()
 * opens the envelope, checks the signature over the payload's bytes and hands those same bytes to
 * parsePayload(), which reads the inner JSON. There schema and channel come first, then the
 * platform's release fields, the download address, the OS requirement and last the version
 * comparison. The payload is not parsed before its signature verifies.
 */
#include "updatemanifest.h"

#include "sha256.h"
#include "signaturecheck.h"
#include "versiontext.h"

#include "base/json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace UpdateManifest {

namespace {

// An array at the top level is refused just like broken JSON.
QJsonObject parseObject(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw UpdateError::badFormat;
    return document.object();
}

// A missing key gives an undefined value, which fails the same test as a value of the wrong type.
QString requiredString(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw UpdateError::badFormat;
    return value.toString();
}

// The lowest OS version "minOS" asks for; nothing when it imposes none.
std::optional<OSVersion> requiredOS(const QJsonValue &minOS)
{
    if (!minOS.isString())
        return std::nullopt;
    QList<int> numbers;
    for (const QString &part : minOS.toString().split(u'.', Qt::SkipEmptyParts)) {
        // Read as 64 bits first, so that a number beyond int's range is skipped instead of being
        // changed by the cast.
        const std::optional<qint64> number = VersionText::parseInteger(part);
        if (number && *number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max())
            numbers.append(int(*number));
    }
    if (numbers.isEmpty())
        return std::nullopt;
    // Only the first two numbers count: "13.2.1" asks for 13.2, and "13" for 13.0.
    return OSVersion{numbers.at(0), numbers.size() > 1 ? numbers.at(1) : 0};
}

// The patterns are static, so they are built once and the returned reference stays valid.
const QRegularExpression &downloadPattern(const QString &platform)
{
    static const QRegularExpression macos(QStringLiteral("^/download/Carmadel-macOS-\\d+\\.\\d+\\.\\d+\\.dmg$"));
    static const QRegularExpression windows(
        QStringLiteral("^/download/Carmadel-Windows-\\d+\\.\\d+\\.\\d+-Setup\\.exe$"));
    static const QRegularExpression linux(QStringLiteral("^/download/Carmadel-Linux-\\d+\\.\\d+\\.\\d+\\.tar\\.xz$"));
    // An empty negative lookahead cannot match, so an unknown platform has no acceptable download.
    static const QRegularExpression none(QStringLiteral("(?!)"));
    if (platform == u"macos")
        return macos;
    if (platform == u"windows")
        return windows;
    if (platform == u"linux")
        return linux;
    return none;
}

} // namespace

std::optional<UpdateOffer> verifyAndParse(const QByteArray &data, const QString &platform, const QString &channel,
                                          const QString &currentVersion, OSVersion osVersion, const Trust &trust)
{
    const QJsonObject envelope = parseObject(data);
    // Being a string and not a nested object, the payload keeps its exact text, whatever key order
    // or spacing a JSON writer would choose.
    const QString payload = requiredString(envelope, QLatin1StringView("payload"));
    const QString signatureText = requiredString(envelope, QLatin1StringView("signature"));

    const std::optional<QByteArray> signature = SignatureCheck::decodeBase64(signatureText);
    if (!signature)
        throw UpdateError::badFormat;
    const std::optional<QByteArray> key = SignatureCheck::decodeBase64(trust.publicKeyBase64);
    if (!key)
        throw UpdateError::badFormat;
    // The signature covers the text after JSON unescaping, as UTF-8: an escaped quote in the
    // envelope counts as one byte.
    const QByteArray signedBytes = payload.toUtf8();
    switch (SignatureCheck::verify(*key, *signature, signedBytes)) {
    case SignatureCheck::Result::verified:
        break;
    case SignatureCheck::Result::badKey:
    case SignatureCheck::Result::badEncoding:
        throw UpdateError::badFormat;
    case SignatureCheck::Result::mismatch:
        throw UpdateError::badSignature;
    }
    return parsePayload(signedBytes, platform, channel, currentVersion, osVersion, trust.downloadHost);
}

std::optional<UpdateOffer> parsePayload(const QByteArray &payload, const QString &platform, const QString &channel,
                                        const QString &currentVersion, OSVersion osVersion, const QString &downloadHost)
{
    const QJsonObject manifest = parseObject(payload);
    // An empty optional also differs from 1, so a schema that cannot be read as an integer is
    // refused too.
    if (Json::wholeInteger(manifest.value(QLatin1StringView("schema"))) != 1)
        throw UpdateError::badFormat;
    if (requiredString(manifest, QLatin1StringView("channel")) != channel)
        throw UpdateError::wrongChannel;

    // The platform's name is the key of its release, so a platform the manifest does not list ends
    // in badFormat.
    const QJsonValue releaseValue = manifest.value(platform);
    if (!releaseValue.isObject())
        throw UpdateError::badFormat;
    const QJsonObject release = releaseValue.toObject();
    const QString version = requiredString(release, QLatin1StringView("version"));
    const QString urlText = requiredString(release, QLatin1StringView("url"));
    const QString sha256 = requiredString(release, QLatin1StringView("sha256"));
    const std::optional<qint64> size = Json::wholeInteger(release.value(QLatin1StringView("size")));
    if (!size)
        throw UpdateError::badFormat;
    if (!isValidVersion(version) || !Sha256::isHexDigest(sha256))
        throw UpdateError::badFormat;

    // Strict mode marks malformed text as invalid; QUrl's default mode would first try to repair
    // it, and the address checked could differ from the one written.
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || !isTrustedDownload(url, platform, downloadHost))
        throw UpdateError::untrustedURL;

    // Comes before the version comparison, so a computer below minOS gets notSupportedOS even when
    // it already runs this version.
    if (const std::optional<OSVersion> required = requiredOS(release.value(QLatin1StringView("minOS")));
        required && osVersion < *required)
        throw UpdateError::notSupportedOS;

    if (compare(version, currentVersion) <= 0)
        return std::nullopt;
    // Notes are optional: a value of another type is dropped and does not refuse the release.
    const QJsonValue notes = release.value(QLatin1StringView("notes"));
    return UpdateOffer{version, url, sha256, *size, notes.isString() ? notes.toString() : QString()};
}

// The first differing part from the left decides: 1.10.0 is newer than 1.9.9, because 10 is
// greater than 9 as a number.
int compare(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.', Qt::SkipEmptyParts);
    const QStringList right = b.split(u'.', Qt::SkipEmptyParts);
    const auto number = [](const QStringList &parts, qsizetype index) -> qint64 {
        return index < parts.size() ? VersionText::parseInteger(parts.at(index)).value_or(0) : 0;
    };
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = number(left, i);
        const qint64 y = number(right, i);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

bool isValidVersion(const QString &version)
{
    // Empty parts are kept here, unlike in compare(): "1..2" splits into three parts and fails on
    // the middle one.
    const QStringList parts = version.split(u'.');
    return parts.size() == 3 && std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) {
               return VersionText::parseInteger(part).has_value();
           });
}

bool isTrustedDownload(const QUrl &url, const QString &platform, const QString &host)
{
    if (url.scheme() != u"https")
        return false;
    // QUrl lower-cases the host it parses, so `host` must be lower case to match. An empty host is
    // refused even when `host` is empty too.
    if (url.host().isEmpty() || url.host() != host)
        return false;
    // port() is -1 only when the address names no port, so even an explicit :443 is refused.
    if (!url.userInfo().isEmpty() || url.port() != -1)
        return false;
    return downloadPattern(platform).match(url.path(QUrl::FullyEncoded)).hasMatch();
}

} // namespace UpdateManifest
