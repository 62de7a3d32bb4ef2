/*
 * Reads a signed JSON list of files and folders into checked maps, and writes such maps back as
 * JSON. read() decodes the key and the signature, verifies the signature over the raw bytes and
 * only then hands them to parse(). parse() takes the list whole or answers with an error text, so
 * a caller gets no partial list. toJson() produces the shape that parse() expects but does not
 * sign it.
 */
#include "signedfilelist.h"

#include "sha256.h"
#include "signaturecheck.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

QString modeText(uint mode)
{
    // Pads to four digits in base 8, so 420 becomes "0644". Without the zero, modeOf() would
    // refuse the text for its length.
    return QStringLiteral("%1").arg(mode, 4, 8, QChar(u'0'));
}

// Exactly four octal digits, no bit outside the signed ones.
std::optional<uint> modeOf(const QJsonValue &value)
{
    // A path without a mode arrives as an undefined value, whose text is empty, and is refused
    // below like a number or a short string.
    const QString text = value.toString();
    if (!value.isString() || text.size() != 4
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'7'; }))
        return std::nullopt;
    // Base 8 must be given: "0755" then reads as 493.
    const uint mode = text.toUInt(nullptr, 8);
    return (mode & ~SignedFileList::modeBits) == 0 ? std::optional(mode) : std::nullopt;
}

QString badEntry(const QString &path)
{
    return QStringLiteral("the file list has a bad entry: ") + path;
}

} // namespace

std::variant<SignedFileList, QString> SignedFileList::read(const QByteArray &list, const QByteArray &signature,
                                                           const QString &publicKeyBase64)
{
    const std::optional<QByteArray> key = SignatureCheck::decodeBase64(publicKeyBase64);
    if (!key)
        return QStringLiteral("the verification key is not valid base64");
    // Whitespace around the signature, such as a final line break, is dropped first because the
    // strict decoder would refuse it. The key gets no such trimming.
    const std::optional<QByteArray> signatureBytes
        = SignatureCheck::decodeBase64(QString::fromLatin1(signature.trimmed()));
    if (!signatureBytes)
        return QStringLiteral("the signature is not valid base64");
    // The signature covers the exact bytes of `list`, so it is checked before anything in them is
    // interpreted, and the same bytes are parsed afterwards.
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
    return parse(list);
}

std::variant<SignedFileList, QString> SignedFileList::parse(const QByteArray &list)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(list, &error);
    // After a parse error the object is empty and the values below are undefined, so reading them
    // does no harm before the check.
    const QJsonObject object = document.object();
    const QJsonValue identifier = object.value(QLatin1StringView("identifier"));
    const QJsonValue team = object.value(QLatin1StringView("teamIdentifier"));
    const QJsonValue files = object.value(QLatin1StringView("files"));
    const QJsonValue fileModes = object.value(QLatin1StringView("fileModes"));
    const QJsonValue folders = object.value(QLatin1StringView("folders"));
    // Equal sizes here, together with the mode each file must have below, mean both objects name
    // the same paths: with three files and three modes, none can belong to an unlisted path.
    if (error.error != QJsonParseError::NoError || !identifier.isString() || !team.isString() || !files.isObject()
        || !fileModes.isObject() || !folders.isObject() || fileModes.toObject().size() != files.toObject().size())
        return QStringLiteral("the file list is not well formed");
    SignedFileList result{identifier.toString(), team.toString(), {}, {}};
    const QJsonObject digests = files.toObject();
    const QJsonObject modes = fileModes.toObject();
    for (auto it = digests.begin(); it != digests.end(); ++it) {
        const std::optional<uint> mode = modeOf(modes.value(it.key()));
        if (!isListablePath(it.key()) || !it.value().isString() || !Sha256::isHexDigest(it.value().toString()) || !mode)
            return badEntry(it.key());
        result.files.insert(it.key(), {it.value().toString(), *mode});
    }
    const QJsonObject folderModes = folders.toObject();
    for (auto it = folderModes.begin(); it != folderModes.end(); ++it) {
        const std::optional<uint> mode = modeOf(it.value());
        // A path may not be both a file and a folder. This test needs the files to have been read
        // first.
        if (!isListablePath(it.key()) || !mode || result.files.contains(it.key()))
            return badEntry(it.key());
        result.folders.insert(it.key(), *mode);
    }
    return result;
}

bool SignedFileList::isListablePath(const QString &path)
{
    const QStringList segments = path.split(u'/');
    // Only the first segment is compared, which rules out `folder` itself and everything beneath
    // it, but not the same name deeper in a path.
    if (segments.first() == folder)
        return false;
    // An empty segment stands for an empty path or a leading, trailing or doubled slash: "/a"
    // splits into "" and "a". Together with the ban on "." and "..", this leaves one spelling for
    // each listed path.
    return std::none_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
        return segment.isEmpty() || segment == u"." || segment == u"..";
    });
}

QByteArray SignedFileList::toJson() const
{
    QJsonObject digests;
    QJsonObject fileModes;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Each file goes into both objects under the same path, which keeps their sizes equal as
        // parse() demands.
        digests.insert(it.key(), it->sha256);
        fileModes.insert(it.key(), modeText(it->mode));
    }
    QJsonObject folderModes;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        folderModes.insert(it.key(), modeText(*it));
    // A signature made for this list must cover these exact bytes, indentation included, since
    // read() verifies the bytes and not their meaning.
    return QJsonDocument(QJsonObject{{QStringLiteral("identifier"), identifier},
                                     {QStringLiteral("teamIdentifier"), teamIdentifier},
                                     {QStringLiteral("files"), digests},
                                     {QStringLiteral("fileModes"), fileModes},
                                     {QStringLiteral("folders"), folderModes}})
        .toJson(QJsonDocument::Indented);
}
