#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QMap>
#include <QString>

#include <variant>

// The signature of an install folder: the SHA-256 of every file in it, with
// the application's identifier and the signing team, as a JSON document that
// the maker signs (ECDSA P-256 over SHA-256, DER, standard base64).
//
//   CodeSignature/FileList.json  {"identifier": "...", "teamIdentifier": "...",
//                                 "files": {"bin/carmadel": "<sha256>", ...}}
//   CodeSignature/FileList.sig   the signature over FileList.json's bytes
//
// Paths are relative, "/"-separated, without empty, "." or ".." segments, and
// never inside CodeSignature/.
struct SignedFileList
{
    static constexpr QLatin1StringView folder{"CodeSignature"};
    static constexpr QLatin1StringView listPath{"CodeSignature/FileList.json"};
    static constexpr QLatin1StringView signaturePath{"CodeSignature/FileList.sig"};

    QString identifier;
    QString teamIdentifier;
    // Path to 64 lower-case hexadecimal digits.
    QMap<QString, QString> files;

    bool operator==(const SignedFileList &) const = default;

    // The list when `signature` (base64) verifies over `list` with the key
    // and the list is well formed; otherwise why not.
    static std::variant<SignedFileList, QString> read(const QByteArray &list, const QByteArray &signature,
                                                      const QString &publicKeyBase64);
    // Whether `path` may be listed.
    static bool isListablePath(const QString &path);

    QByteArray toJson() const;
};
