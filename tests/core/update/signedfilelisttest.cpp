/*
 * Takes one valid signed file list, checks that it reads back equal, then alters it in one way
 * after another and expects a refusal. A read gives either the list or a QString, so a refusal
 * shows as a variant that holds the QString. Faults in paths, modes and parts go through a helper
 * that signs the altered bytes with the right key, so the content alone is at fault.
 */
#include "update/signedfilelist.h"
#include "update/signingkey.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <variant>

namespace {

TEST(SignedFileList, ReadsOnlyWhatTheKeySignedAndWellFormedEntries)
{
    const SigningKey key = SigningKey::generate();
    const SignedFileList list{QStringLiteral("com.carmadel.mac"),
                              QStringLiteral("TEAM123456"),
                              {{QStringLiteral("bin/carmadel"), {QString(64, u'b'), 0555}}},
                              {{QStringLiteral("bin"), 0555}}};
    const QByteArray json = list.toJson();
    const auto read = [&](const QByteArray &bytes, const QByteArray &signature, const QString &publicKey) {
        return SignedFileList::read(bytes, signature, publicKey);
    };
    const auto refused = [&](const QByteArray &bytes) {
        return std::holds_alternative<QString>(read(bytes, key.sign(bytes).toBase64(), key.publicKeyBase64()));
    };

    // The signature text ends in a line break here, and the reader has to accept that.
    const auto good = read(json, key.sign(json).toBase64() + "\n", key.publicKeyBase64());
    ASSERT_TRUE(std::holds_alternative<SignedFileList>(good));
    EXPECT_EQ(std::get<SignedFileList>(good), list);
    // A reader that knows only digests still finds them where it always did.
    EXPECT_EQ(QJsonDocument::fromJson(json)["files"]["bin/carmadel"].toString(), QString(64, u'b'));

    // The text keeps its length and stays valid JSON; what no longer fits is the signature, made
    // over the old bytes.
    QByteArray changed = json;
    changed.replace("TEAM123456", "TEAM123457");
    EXPECT_TRUE(std::holds_alternative<QString>(read(changed, key.sign(json).toBase64(), key.publicKeyBase64())));
    EXPECT_TRUE(std::holds_alternative<QString>(
        read(json, key.sign(json).toBase64(), SigningKey::generate().publicKeyBase64())));

    // "CodeSignature/FileList.json" is a plain relative path with no empty or dot segment, yet the
    // name itself is refused.
    for (const char *path :
         {"../etc/passwd", "/bin/sh", "bin//carmadel", "bin/./x", "CodeSignature/FileList.json", ""}) {
        SignedFileList badFile = list;
        badFile.files.insert(QString::fromLatin1(path), {QString(64, u'c'), 0444});
        EXPECT_TRUE(refused(badFile.toJson())) << "file " << path;
        SignedFileList badFolder = list;
        badFolder.folders.insert(QString::fromLatin1(path), 0555);
        EXPECT_TRUE(refused(badFolder.toJson())) << "folder " << path;
    }

    SignedFileList both = list;
    both.folders.insert(QStringLiteral("bin/carmadel"), 0555);
    EXPECT_TRUE(refused(both.toJson())) << "a path both a file and a folder";
    // "0755" is proper octal and differs from the accepted 0555 only in the owner's write bit.
    for (const char *mode : {"555", "00555", "0755", "0855", "+555", ""}) {
        QJsonObject object = QJsonDocument::fromJson(json).object();
        object[QStringLiteral("folders")] = QJsonObject{{QStringLiteral("bin"), QString::fromLatin1(mode)}};
        EXPECT_TRUE(refused(QJsonDocument(object).toJson())) << "mode " << mode;
    }
    // A part that is missing must not pass for one that is empty.
    for (const char *part : {"fileModes", "folders"}) {
        QJsonObject object = QJsonDocument::fromJson(json).object();
        object.remove(QString::fromLatin1(part));
        EXPECT_TRUE(refused(QJsonDocument(object).toJson())) << "a list without " << part;
    }
}

} // namespace
