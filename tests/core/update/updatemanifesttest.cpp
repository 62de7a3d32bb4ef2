/*
 * Exercises the check that turns a signed manifest into an offer, a thrown UpdateError or no offer
 * at all. Free functions build a valid release, put it into a payload and wrap the payload's text
 * with its signature in an envelope; the fixture signs with its own key and checks against the
 * public half. The refusal tests break this valid chain and name the error they expect. Payload
 * faults are signed after the change, so they get past the signature and reach the field checks.
 * Version comparison and the download address check are also tested directly, without a manifest.
 */
#include "update/updatemanifest.h"
#include "update/signingkey.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString host = QStringLiteral("download.example.test");
// 64 lower-case hex digits; the payload tests refuse 63, 65 and an upper-case letter.
const QString digest = QString(64, u'a');

// The version goes into both the version field and the file name in the address, so a release made
// for another version still agrees with itself.
QJsonObject release(const QString &version = QStringLiteral("1.3.0"))
{
    return {{QStringLiteral("version"), version},
            {QStringLiteral("url"),
             QStringLiteral("https://download.example.test/download/Carmadel-Linux-%1.tar.xz").arg(version)},
            {QStringLiteral("sha256"), digest},
            {QStringLiteral("size"), 1234},
            {QStringLiteral("notes"), QStringLiteral("Faster start")}};
}

// The release sits under "linux" and the channel is "stable" because the fixture's check() asks
// for exactly these two.
QJsonObject payload(const QJsonObject &linuxRelease = release())
{
    return {{QStringLiteral("schema"), 1},
            {QStringLiteral("channel"), QStringLiteral("stable")},
            {QStringLiteral("linux"), linuxRelease}};
}

// The payload travels as a JSON string inside the outer JSON, not as a nested object: the
// signature covers its exact bytes, and writing a parsed object out again could change them.
QByteArray envelope(const QString &payloadText, const QString &signature)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("payload"), payloadText}, {QStringLiteral("signature"), signature}})
        .toJson();
}

// A DER element rewritten with a long-form length: valid BER, not DER.
QByteArray longFormLength(const QByteArray &der)
{
    // Keeps the tag, inserts 0x81 (one length byte follows) and keeps the rest, so 30 45 ...
    // becomes 30 81 45 .... This works for elements with fewer than 128 content bytes, whose old
    // length byte is the count itself.
    return der.left(1) + QByteArray(1, char(0x81)) + der.mid(1);
}

QString p384PublicKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-384");
    // Starting from null makes i2d_PUBKEY allocate the buffer and leave the pointer at its start;
    // given an existing buffer it would move the pointer past the end. The caller then has to
    // release it with OPENSSL_free.
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    QString text = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(der), length).toBase64());
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return text;
}

class UpdateManifestTest : public ::testing::Test
{
protected:
    // Lets UpdateError through to the caller, so an empty result means a manifest that passed its
    // checks but holds nothing newer. The default running version, 1.2.0, is below the default
    // release, 1.3.0, so an unchanged manifest gives an offer.
    std::optional<UpdateOffer> check(const QByteArray &data, UpdateManifest::OSVersion os = {13, 6},
                                     const QString &current = QStringLiteral("1.2.0")) const
    {
        return UpdateManifest::verifyAndParse(data, QStringLiteral("linux"), QStringLiteral("stable"), current, os,
                                              {key.publicKeyBase64(), host});
    }
    QByteArray signedManifest(const QJsonObject &document) const
    {
        // One serialisation serves both for signing and for the envelope; a second one in another
        // format would no longer match the signature.
        const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Compact);
        return envelope(QString::fromUtf8(text), QString::fromLatin1(key.sign(text).toBase64()));
    }
    // Gives the error thrown, or nullopt when there was none. That nullopt does not tell an offer
    // from no offer, so tests that care about the difference call check() instead.
    std::optional<UpdateError> errorOf(const QByteArray &data, UpdateManifest::OSVersion os = {13, 6},
                                       const QString &current = QStringLiteral("1.2.0")) const
    {
        try {
            check(data, os, current);
        } catch (UpdateError error) {
            return error;
        }
        return std::nullopt;
    }

    // GoogleTest builds a new fixture for each test, so no two tests share a key pair.
    SigningKey key = SigningKey::generate();
};

TEST_F(UpdateManifestTest, AcceptedManifestOffersTheNewerRelease)
{
    const std::optional<UpdateOffer> offer = check(signedManifest(payload()));
    ASSERT_TRUE(offer);
    EXPECT_EQ(*offer,
              (UpdateOffer{QStringLiteral("1.3.0"),
                           QUrl(QStringLiteral("https://download.example.test/download/Carmadel-Linux-1.3.0.tar.xz")),
                           digest, 1234, QStringLiteral("Faster start")}));

    QJsonObject noNotes = release();
    // Notes of the wrong type are no fault: the offer still comes, with empty notes, whereas a
    // size of the wrong type refuses the whole manifest.
    noNotes.insert(QStringLiteral("notes"), 7);
    EXPECT_EQ(check(signedManifest(payload(noNotes)))->notes, QString());
}

TEST_F(UpdateManifestTest, RefusesEnvelopeAndSignatureFaults)
{
    const QByteArray text = QJsonDocument(payload()).toJson(QJsonDocument::Compact);
    const QByteArray signature = key.sign(text);
    const QString good = QString::fromLatin1(signature.toBase64());
    // DER signatures vary in length: sign until one needs padding.
    QByteArray paddedSignature = signature;
    // Base64 pads only when the byte count is no multiple of three: 72 bytes give no '=' to strip,
    // while 71 give one and 70 give two. The loop relies on signing the same text again giving
    // another signature.
    while (paddedSignature.size() % 3 == 0)
        paddedSignature = key.sign(text);
    const QString unpadded = QString::fromLatin1(paddedSignature.toBase64()).remove(u'=');
    QByteArray flipped = signature;
    // The last byte belongs to the signature's second number, so flipping its lowest bit leaves
    // the DER tags and lengths whole. The signature still decodes and fails only when it is
    // verified.
    flipped[flipped.size() - 1] = char(flipped.back() ^ 0x01);
    // The same JSON content with other white space. It shows that the signature is checked over
    // the text as sent and not over its meaning.
    const QString respaced = QString::fromUtf8(QJsonDocument(payload()).toJson(QJsonDocument::Indented));
    const auto withKey = [&](const QString &publicKey) {
        return [&, publicKey](const QByteArray &data) {
            try {
                UpdateManifest::verifyAndParse(data, QStringLiteral("linux"), QStringLiteral("stable"),
                                               QStringLiteral("1.2.0"), {13, 6}, {publicKey, host});
            } catch (UpdateError error) {
                return std::optional(error);
            }
            return std::optional<UpdateError>();
        };
    };
    const QString keyDer = key.publicKeyBase64();
    const QByteArray keyBytes = QByteArray::fromBase64(keyDer.toLatin1());

    struct Case
    {
        const char *name;
        QByteArray data;
        UpdateError expected;
        // Left empty by the cases that use the fixture's own key; the loop then falls back to
        // errorOf.
        std::function<std::optional<UpdateError>(const QByteArray &)> run = {};
    };
    // The expected errors draw a line: a signature that does not decode strictly is badFormat, and
    // one that decodes but does not match is badSignature. The '*' replaces a character and keeps
    // the length, while the line break is inserted between two characters. An unusable key is
    // badFormat too, even though the envelope beside it is good.
    const Case cases[] = {
        {"not JSON", "{", UpdateError::badFormat},
        {"array at the top", "[]", UpdateError::badFormat},
        {"no payload", QJsonDocument(QJsonObject{{QStringLiteral("signature"), good}}).toJson(),
         UpdateError::badFormat},
        {"signature not a string",
         QJsonDocument(
             QJsonObject{{QStringLiteral("payload"), QString::fromUtf8(text)}, {QStringLiteral("signature"), 5}})
             .toJson(),
         UpdateError::badFormat},
        {"signature outside the alphabet", envelope(QString::fromUtf8(text), good.left(8) + u'*' + good.mid(9)),
         UpdateError::badFormat},
        {"signature with a line break", envelope(QString::fromUtf8(text), good.left(8) + u'\n' + good.mid(8)),
         UpdateError::badFormat},
        {"signature without its padding", envelope(QString::fromUtf8(text), unpadded), UpdateError::badFormat},
        {"signature in long-form DER",
         envelope(QString::fromUtf8(text), QString::fromLatin1(longFormLength(signature).toBase64())),
         UpdateError::badFormat},
        {"signature with trailing bytes",
         envelope(QString::fromUtf8(text), QString::fromLatin1((signature + '\0').toBase64())), UpdateError::badFormat},
        {"flipped signature", envelope(QString::fromUtf8(text), QString::fromLatin1(flipped.toBase64())),
         UpdateError::badSignature},
        {"payload re-serialised after signing", envelope(respaced, good), UpdateError::badSignature},
        {"empty key", envelope(QString::fromUtf8(text), good), UpdateError::badFormat, withKey(QString())},
        {"key on another curve", envelope(QString::fromUtf8(text), good), UpdateError::badFormat,
         withKey(p384PublicKey())},
        {"key in long-form DER", envelope(QString::fromUtf8(text), good), UpdateError::badFormat,
         withKey(QString::fromLatin1(longFormLength(keyBytes).toBase64()))},
        {"key with a bad character", envelope(QString::fromUtf8(text), good), UpdateError::badFormat,
         withKey(keyDer.left(10) + u'!' + keyDer.mid(11))},
    };
    for (const Case &c : cases) {
        const auto error = c.run ? c.run(c.data) : errorOf(c.data);
        EXPECT_EQ(error, c.expected) << c.name;
    }

    // A payload that is signed but is no JSON object.
    const QByteArray list = "[1]";
    // The signature is right here, so the refusal has to come from the payload being an array.
    EXPECT_EQ(errorOf(envelope(QString::fromUtf8(list), QString::fromLatin1(key.sign(list).toBase64()))),
              UpdateError::badFormat);
}

TEST_F(UpdateManifestTest, RefusesPayloadFieldFaults)
{
    // Changes one field of the release and signs the result. An Undefined value means that the
    // field is left out.
    const auto withRelease = [&](const QString &field, const QJsonValue &value) {
        QJsonObject changed = release();
        if (value.isUndefined())
            changed.remove(field);
        else
            changed.insert(field, value);
        return signedManifest(payload(changed));
    };
    // The same for the fields around the release, such as the schema, the channel or the whole
    // platform entry.
    const auto withTop = [&](const QString &field, const QJsonValue &value) {
        QJsonObject changed = payload();
        if (value.isUndefined())
            changed.remove(field);
        else
            changed.insert(field, value);
        return signedManifest(changed);
    };
    const auto url = [](const char *text) { return QJsonValue(QString::fromLatin1(text)); };

    // Values of the wrong type or shape give badFormat, and addresses that are text but not
    // acceptable give untrustedURL, even a relative one. The numbers sit at the limits of signed
    // 64-bit integers: 1e19 is above the maximum of about 9.22e18, and 9223372036854775808 is
    // exactly one above it. Port 443 is the default for https and would reach the same server, yet
    // writing it out is refused. The "beta" manifest has no platform entry at all, so a reader
    // that looked for the release first would report badFormat instead.
    const struct
    {
        const char *name;
        QByteArray data;
        UpdateError expected;
    } cases[] = {
        {"schema 2", withTop(QStringLiteral("schema"), 2), UpdateError::badFormat},
        {"schema as text", withTop(QStringLiteral("schema"), QStringLiteral("1")), UpdateError::badFormat},
        {"schema 1.5", withTop(QStringLiteral("schema"), 1.5), UpdateError::badFormat},
        {"no channel", withTop(QStringLiteral("channel"), QJsonValue(QJsonValue::Undefined)), UpdateError::badFormat},
        {"other channel, before the platform is read",
         signedManifest({{QStringLiteral("schema"), 1}, {QStringLiteral("channel"), QStringLiteral("beta")}}),
         UpdateError::wrongChannel},
        {"no release for the platform", withTop(QStringLiteral("linux"), QJsonValue(QJsonValue::Undefined)),
         UpdateError::badFormat},
        {"release not an object", withTop(QStringLiteral("linux"), QStringLiteral("1.3.0")), UpdateError::badFormat},
        {"size as text", withRelease(QStringLiteral("size"), QStringLiteral("1234")), UpdateError::badFormat},
        {"size with a fraction", withRelease(QStringLiteral("size"), 1234.5), UpdateError::badFormat},
        {"size beyond 64 bits", withRelease(QStringLiteral("size"), 1e19), UpdateError::badFormat},
        {"no url", withRelease(QStringLiteral("url"), QJsonValue(QJsonValue::Undefined)), UpdateError::badFormat},
        {"version 1.2", withRelease(QStringLiteral("version"), QStringLiteral("1.2")), UpdateError::badFormat},
        {"version 1.2.3.4", withRelease(QStringLiteral("version"), QStringLiteral("1.2.3.4")), UpdateError::badFormat},
        {"version 1..3", withRelease(QStringLiteral("version"), QStringLiteral("1..3")), UpdateError::badFormat},
        {"version 1.2.a", withRelease(QStringLiteral("version"), QStringLiteral("1.2.a")), UpdateError::badFormat},
        {"version part beyond 64 bits",
         withRelease(QStringLiteral("version"), QStringLiteral("1.2.9223372036854775808")), UpdateError::badFormat},
        {"version part with a blank", withRelease(QStringLiteral("version"), QStringLiteral("1.2. 3")),
         UpdateError::badFormat},
        {"digest with an upper-case letter", withRelease(QStringLiteral("sha256"), QString(63, u'a') + u'A'),
         UpdateError::badFormat},
        {"digest of 63", withRelease(QStringLiteral("sha256"), QString(63, u'a')), UpdateError::badFormat},
        {"digest of 65", withRelease(QStringLiteral("sha256"), QString(65, u'a')), UpdateError::badFormat},
        {"http",
         withRelease(QStringLiteral("url"), url("http://download.example.test/download/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"explicit port 443",
         withRelease(QStringLiteral("url"),
                     url("https://download.example.test:443/download/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"user name",
         withRelease(QStringLiteral("url"),
                     url("https://me@download.example.test/download/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"password only",
         withRelease(QStringLiteral("url"),
                     url("https://:pw@download.example.test/download/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"other host",
         withRelease(QStringLiteral("url"), url("https://example.test/download/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"host with a suffix",
         withRelease(QStringLiteral("url"),
                     url("https://download.example.test.evil/download/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"product word in other case",
         withRelease(QStringLiteral("url"), url("https://download.example.test/download/carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"another platform's file",
         withRelease(QStringLiteral("url"), url("https://download.example.test/download/Carmadel-macOS-1.3.0.dmg")),
         UpdateError::untrustedURL},
        {"encoded dot segments",
         withRelease(QStringLiteral("url"),
                     url("https://download.example.test/download/%2e%2e/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
        {"relative address", withRelease(QStringLiteral("url"), url("/download/Carmadel-Linux-1.3.0.tar.xz")),
         UpdateError::untrustedURL},
    };
    // A manifest that is wrongly accepted gives nullopt, which equals no error value, so its row
    // fails as well.
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(c.data), c.expected) << c.name;
}

TEST_F(UpdateManifestTest, OperatingSystemRuleComesBeforeTheVersionComparison)
{
    // Adds a minimum system version to an otherwise valid release; the version can be set so that
    // the release is not newer than the running one.
    const auto minOS = [&](const QJsonValue &value, const QString &version = QStringLiteral("1.3.0")) {
        QJsonObject changed = release(version);
        changed.insert(QStringLiteral("minOS"), value);
        return signedManifest(payload(changed));
    };
    // "14" has no minor part, and 13.6 is below it by the major number alone. In the next case the
    // major numbers are equal and the minor ones decide, 4 against 5.
    EXPECT_EQ(errorOf(minOS(QStringLiteral("14")), {13, 6}), UpdateError::notSupportedOS);
    EXPECT_EQ(errorOf(minOS(QStringLiteral("13.5")), {13, 4}), UpdateError::notSupportedOS);
    // Version 1.2.0 is the running one and would give no offer. The error shows that the system
    // rule is applied first.
    EXPECT_EQ(errorOf(minOS(QStringLiteral("14"), QStringLiteral("1.2.0")), {13, 6}), UpdateError::notSupportedOS);
    // A system that exactly meets the minimum is enough.
    EXPECT_TRUE(check(minOS(QStringLiteral("13.5")), {13, 5}));
    // A minimum that cannot be read properly does not block the update: "12..x.9" lets 12.9 pass,
    // and "new" lets even 1.0 pass. So does the number 14, which as the text "14" would have
    // refused 1.0.
    EXPECT_TRUE(check(minOS(QStringLiteral("12..x.9")), {12, 9}));
    EXPECT_TRUE(check(minOS(QStringLiteral("new")), {1, 0}));
    EXPECT_TRUE(check(minOS(14), {1, 0}));
}

TEST_F(UpdateManifestTest, RunningOrOlderVersionGivesNoOffer)
{
    EXPECT_EQ(check(signedManifest(payload(release(QStringLiteral("1.2.0"))))), std::nullopt);
    // "01.2.0" differs from the running 1.2.0 as text but not as numbers, so it does not count as
    // newer.
    EXPECT_EQ(check(signedManifest(payload(release(QStringLiteral("01.2.0"))))), std::nullopt);
    EXPECT_EQ(check(signedManifest(payload(release(QStringLiteral("1.1.9"))))), std::nullopt);
}

TEST(UpdateManifestVersions, CompareAndValidate)
{
    const struct
    {
        const char *a;
        const char *b;
        int expected;
    } comparisons[] = {
        {"1.10.0", "1.9.9", 1},  {"1.2", "1.2.0", 0}, {"1.2.x", "1.2.0", 0}, {"01.2.3", "1.2.3", 0},
        {"1.2.3", "1.2.4", -1},  {"2", "1.99.99", 1}, {"1..2", "1.2", 0},    {"-1.0.0", "0.0.0", -1},
        {"1.2.3.1", "1.2.3", 1}, {"", "0.0.0", 0},
    };
    for (const auto &c : comparisons) {
        EXPECT_EQ(UpdateManifest::compare(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
        // Swapping the two sides must turn the sign round, and equal versions must stay at 0.
        EXPECT_EQ(UpdateManifest::compare(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.expected)
            << c.b << " vs " << c.a;
    }

    // Stricter than compare(), which accepts any text: there must be exactly three parts, each a
    // whole number within signed 64 bits. Leading zeros and a sign are allowed.
    for (const char *valid : {"1.2.3", "01.2.3", "+1.-2.3", "0.0.9223372036854775807"})
        EXPECT_TRUE(UpdateManifest::isValidVersion(QString::fromLatin1(valid))) << valid;
    // A sign with no digits is not a number, a final dot leaves the third part empty, and a
    // trailing blank is not trimmed away.
    for (const char *invalid : {"1.2", "1.2.3.4", "1..3", "1.2.a", "1.2.", "+.1.2", "1.2.3 ", "1.2.-"})
        EXPECT_FALSE(UpdateManifest::isValidVersion(QString::fromLatin1(invalid))) << invalid;
}

TEST(UpdateManifestDownloads, EachPlatformHasItsOwnFilePattern)
{
    const QString trustedHost = QStringLiteral("dl.example.test");
    // The platform picks the file pattern, so the Linux archive is refused for "macos", and
    // "android" matches no pattern. A query after the file name does no harm. QUrl puts the host
    // in lower case while parsing, so "DL" matches, but it keeps the case of the path, so
    // "/Download/" does not.
    const struct
    {
        const char *url;
        const char *platform;
        bool trusted;
    } cases[] = {
        {"https://dl.example.test/download/Carmadel-macOS-1.2.3.dmg", "macos", true},
        {"https://dl.example.test/download/Carmadel-Windows-1.2.3-Setup.exe", "windows", true},
        {"https://dl.example.test/download/Carmadel-Linux-1.2.3.tar.xz", "linux", true},
        {"https://dl.example.test/download/Carmadel-Linux-1.2.3.tar.xz?from=menu", "linux", true},
        {"https://dl.example.test/download/Carmadel-Linux-1.2.3.tar.xz", "macos", false},
        {"https://dl.example.test/download/Carmadel-Linux-1.2.3.tar.xz", "android", false},
        {"https://dl.example.test/download/Carmadel-Linux-1.2.tar.xz", "linux", false},
        {"https://dl.example.test/download/Carmadel-Linux-1.2.3.tar.gz", "linux", false},
        {"https://dl.example.test/Download/Carmadel-Linux-1.2.3.tar.xz", "linux", false},
        {"https://DL.example.test/download/Carmadel-Linux-1.2.3.tar.xz", "linux", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateManifest::isTrustedDownload(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.platform),
                                                    trustedHost),
                  c.trusted)
            << c.url << " " << c.platform;
}

} // namespace
