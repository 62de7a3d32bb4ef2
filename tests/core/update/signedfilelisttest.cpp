#include "update/signedfilelist.h"
#include "update/signingkey.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

TEST(SignedFileList, ReadsOnlyWhatTheKeySignedAndWellFormedEntries)
{
    const SigningKey key = SigningKey::generate();
    const SignedFileList list{QStringLiteral("com.carmadel.mac"),
                              QStringLiteral("TEAM123456"),
                              {{QStringLiteral("bin/carmadel"), QString(64, u'b')}}};
    const QByteArray json = list.toJson();
    const auto read = [&](const QByteArray &bytes, const QByteArray &signature, const QString &publicKey) {
        return SignedFileList::read(bytes, signature, publicKey);
    };

    const auto good = read(json, key.sign(json).toBase64() + "\n", key.publicKeyBase64());
    ASSERT_TRUE(std::holds_alternative<SignedFileList>(good));
    EXPECT_EQ(std::get<SignedFileList>(good), list);

    QByteArray changed = json;
    changed.replace("TEAM123456", "TEAM123457");
    EXPECT_TRUE(std::holds_alternative<QString>(read(changed, key.sign(json).toBase64(), key.publicKeyBase64())));
    EXPECT_TRUE(std::holds_alternative<QString>(
        read(json, key.sign(json).toBase64(), SigningKey::generate().publicKeyBase64())));

    for (const char *path :
         {"../etc/passwd", "/bin/sh", "bin//carmadel", "bin/./x", "CodeSignature/FileList.json", ""}) {
        SignedFileList bad = list;
        bad.files.insert(QString::fromLatin1(path), QString(64, u'c'));
        const QByteArray badJson = bad.toJson();
        EXPECT_TRUE(std::holds_alternative<QString>(read(badJson, key.sign(badJson).toBase64(), key.publicKeyBase64())))
            << path;
    }
}

} // namespace
