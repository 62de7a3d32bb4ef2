// The maker's update manifest as the updater checks it. The input as it came
// must carry a signature by the configured key, which no input can forge; its
// payload (the envelope's, or the whole input when it is no envelope) is then
// signed by a key made for this run and configured, so the checks behind the
// signature are reached too. Nothing is accepted without a valid signature by
// the configured key, and what is accepted is a newer release at the maker's
// download location.
#include "fuzzsupport.h"

#include "update/sha256.h"
#include "update/signaturecheck.h"
#include "update/signingkey.h"
#include "update/updatemanifest.h"

#include <QJsonDocument>

#include <variant>

namespace {

const QString platform = QStringLiteral("linux");
const QString channel = QStringLiteral("stable");
const QString currentVersion = QStringLiteral("1.4.2");
const UpdateManifest::OSVersion osVersion{12, 0};
const QString downloadHost = QStringLiteral("updates.carmadel.invalid");

struct Keys
{
    SigningKey configured = SigningKey::generate();
    SigningKey other = SigningKey::generate();
    UpdateManifest::Trust trust{configured.publicKeyBase64(), downloadHost};
};

const Keys &keys()
{
    static const Keys made;
    return made;
}

QByteArray envelope(const QString &payload, const QByteArray &signature)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("payload"), payload},
                                     {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}})
        .toJson(QJsonDocument::Compact);
}

using Outcome = std::variant<std::optional<UpdateOffer>, UpdateError>;

Outcome check(const QByteArray &data)
{
    try {
        return UpdateManifest::verifyAndParse(data, platform, channel, currentVersion, osVersion, keys().trust);
    } catch (UpdateError error) {
        return error;
    }
}

bool isRefusal(const Outcome &outcome, UpdateError error)
{
    return std::holds_alternative<UpdateError>(outcome) && std::get<UpdateError>(outcome) == error;
}

// Whether the envelope carries a signature of its payload by the configured
// key.
bool signedByConfiguredKey(const QJsonObject &envelope)
{
    const auto signature = SignatureCheck::decodeBase64(envelope.value(QStringLiteral("signature")).toString());
    const auto key = SignatureCheck::decodeBase64(keys().trust.publicKeyBase64);
    return signature && key
        && SignatureCheck::verify(*key, *signature, envelope.value(QStringLiteral("payload")).toString().toUtf8())
        == SignatureCheck::Result::verified;
}

// An offer is a newer, well-formed release of this platform, fetched over
// https from the maker's host alone, and says what the payload says.
void checkOffer(const UpdateOffer &offer, const QString &payload)
{
    FUZZ_CHECK(UpdateManifest::isValidVersion(offer.version));
    FUZZ_CHECK(UpdateManifest::compare(offer.version, currentVersion) > 0);
    FUZZ_CHECK(UpdateManifest::compare(currentVersion, offer.version) < 0);
    FUZZ_CHECK(offer.url.scheme() == u"https" && offer.url.host() == downloadHost && offer.url.port() == -1
               && offer.url.userInfo().isEmpty());
    FUZZ_CHECK(UpdateManifest::isTrustedDownload(offer.url, platform, downloadHost));
    FUZZ_CHECK(!offer.url.path().contains(QStringLiteral("..")));
    FUZZ_CHECK(Sha256::isHexDigest(offer.sha256));

    const QJsonObject release =
        QJsonDocument::fromJson(payload.toUtf8()).object().value(platform).toObject();
    FUZZ_CHECK(release.value(QStringLiteral("version")).toString() == offer.version);
    FUZZ_CHECK(release.value(QStringLiteral("sha256")).toString() == offer.sha256);
    FUZZ_CHECK(QUrl(release.value(QStringLiteral("url")).toString(), QUrl::StrictMode) == offer.url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const auto asEnvelope = Fuzz::object(input);

    // As it came.
    const Outcome received = check(input);
    if (!std::holds_alternative<UpdateError>(received))
        FUZZ_CHECK(asEnvelope && signedByConfiguredKey(*asEnvelope));

    const QJsonValue payloadValue = asEnvelope ? asEnvelope->value(QStringLiteral("payload")) : QJsonValue();
    // As text that survives the trip through UTF-8 and the envelope's JSON.
    const QString payload =
        QString::fromUtf8(payloadValue.isString() ? payloadValue.toString().toUtf8() : QByteArray(input));
    const QByteArray message = payload.toUtf8();

    // Signed by the configured key: refused for what it says, never for its
    // signature.
    const Outcome signedOutcome = check(envelope(payload, keys().configured.sign(message)));
    FUZZ_CHECK(!isRefusal(signedOutcome, UpdateError::badSignature));
    if (const auto *offer = std::get_if<std::optional<UpdateOffer>>(&signedOutcome); offer && *offer)
        checkOffer(**offer, payload);

    // Signed by any other key, or changed after signing: refused as unsigned.
    FUZZ_CHECK(isRefusal(check(envelope(payload, keys().other.sign(message))), UpdateError::badSignature));
    FUZZ_CHECK(isRefusal(check(envelope(payload + u' ', keys().configured.sign(message))), UpdateError::badSignature));
    return 0;
}
