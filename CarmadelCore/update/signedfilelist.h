#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QMap>
#include <QString>

#include <variant>

// The signature of an install folder: every file in it with its SHA-256 and
// mode, every folder with its mode, the application's identifier and the
// signing team, as a JSON document that the maker signs (ECDSA P-256 over
// SHA-256, DER, standard base64).
//
//   CodeSignature/FileList.json  {"identifier": "...", "teamIdentifier": "...",
//                                 "files": {"bin/carmadel": "<sha256>", ...},
//                                 "fileModes": {"bin/carmadel": "0555", ...},
//                                 "folders": {"bin": "0555", ...}}
//   CodeSignature/FileList.sig   the signature over FileList.json's bytes
//
// Paths are relative, "/"-separated, without empty, "." or ".." segments, and
// never inside CodeSignature/. Modes are four octal digits without the write
// bits: every installed copy is made read-only, so write permission is the
// installer's, not the maker's. Readers that know only "files" still read the
// list as before.
struct SignedFileList
{
    static constexpr QLatin1StringView folder{"CodeSignature"};
    static constexpr QLatin1StringView listPath{"CodeSignature/FileList.json"};
    static constexpr QLatin1StringView signaturePath{"CodeSignature/FileList.sig"};
    // The bits of a mode the signature covers: read, execute, set-id, sticky.
    static constexpr uint modeBits = 07555;

    struct File
    {
        // 64 lower-case hexadecimal digits.
        QString sha256;
        uint mode = 0;
        bool operator==(const File &) const = default;
    };

    QString identifier;
    QString teamIdentifier;
    QMap<QString, File> files;
    // Every folder below the root, with its mode.
    QMap<QString, uint> folders;

    bool operator==(const SignedFileList &) const = default;

    // The list when `signature` (base64) verifies over `list` with the key
    // and the list is well formed; otherwise why not.
    static std::variant<SignedFileList, QString> read(const QByteArray &list, const QByteArray &signature,
                                                      const QString &publicKeyBase64);
    // The list when it is well formed; otherwise why not. Only for a list
    // whose signature was checked.
    static std::variant<SignedFileList, QString> parse(const QByteArray &list);
    // Whether `path` may be listed.
    static bool isListablePath(const QString &path);
    // The part of a file system mode (st_mode) that is signed.
    static uint signedMode(uint fileSystemMode) { return fileSystemMode & modeBits; }

    QByteArray toJson() const;
};
