#include "signedfilelist.h"

#include "sha256.h"
#include "signaturecheck.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

std::variant<SignedFileList, QString> SignedFileList::read(const QByteArray &list, const QByteArray &signature,
                                                           const QString &publicKeyBase64)
{
    const std::optional<QByteArray> key = SignatureCheck::decodeBase64(publicKeyBase64);
    if (!key)
        return QStringLiteral("the verification key is not valid base64");
    const std::optional<QByteArray> signatureBytes
        = SignatureCheck::decodeBase64(QString::fromLatin1(signature.trimmed()));
    if (!signatureBytes)
        return QStringLiteral("the signature is not valid base64");
    switch (SignatureCheck::verify(*key, *signatureBytes, list)) {
    case SignatureCheck::Result::verified:
        break;
    case SignatureCheck::Result::badKey:
        return QStringLiteral("the verification key is not a P-256 public key");
    case SignatureCheck::Result::badEncoding:
        return QStringLiteral("the signature is not a DER ECDSA signature");
    case SignatureCheck::Result::mismatch:
        return QStringLiteral("the file list's signature is not valid");
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(list, &error);
    const QJsonObject object = document.object();
    const QJsonValue identifier = object.value(QLatin1StringView("identifier"));
    const QJsonValue team = object.value(QLatin1StringView("teamIdentifier"));
    const QJsonValue files = object.value(QLatin1StringView("files"));
    if (error.error != QJsonParseError::NoError || !identifier.isString() || !team.isString() || !files.isObject())
        return QStringLiteral("the file list is not well formed");
    SignedFileList result{identifier.toString(), team.toString(), {}};
    const QJsonObject entries = files.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!isListablePath(it.key()) || !it.value().isString() || !Sha256::isHexDigest(it.value().toString()))
            return QStringLiteral("the file list has a bad entry: ") + it.key();
        result.files.insert(it.key(), it.value().toString());
    }
    return result;
}

bool SignedFileList::isListablePath(const QString &path)
{
    const QStringList segments = path.split(u'/');
    if (segments.first() == folder)
        return false;
    return std::none_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
        return segment.isEmpty() || segment == u"." || segment == u"..";
    });
}

QByteArray SignedFileList::toJson() const
{
    QJsonObject entries;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{QStringLiteral("identifier"), identifier},
                                     {QStringLiteral("teamIdentifier"), teamIdentifier},
                                     {QStringLiteral("files"), entries}})
        .toJson(QJsonDocument::Indented);
}
