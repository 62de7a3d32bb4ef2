// The maker's update manifest as the updater checks it: an envelope whose
// payload must carry the maker's signature, which no input can forge. The
// seeds are signed with the maker's key (see Fuzz::makerKey), so their
// mutations reach the signature check with a payload or a signature changed
// after signing. Nothing is accepted without a valid signature of its payload,
// and what is accepted is what the payload offers.
#include "fuzzsupport.h"

#include "update/signaturecheck.h"
#include "update/updatemanifest.h"

#include <variant>

namespace {

const QString platform = QStringLiteral("linux");
const QString channel = QStringLiteral("stable");
const QString currentVersion = QStringLiteral("1.4.2");
const UpdateManifest::OSVersion osVersion{12, 0};
const UpdateManifest::Trust trust{Fuzz::makerKey, QStringLiteral("updates.carmadel.invalid")};

using Outcome = std::variant<std::optional<UpdateOffer>, UpdateError>;

template <typename Check>
Outcome outcomeOf(Check check)
{
    try {
        return check();
    } catch (UpdateError error) {
        return error;
    }
}

bool sameOutcome(const Outcome &a, const Outcome &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *error = std::get_if<UpdateError>(&a))
        return *error == std::get<UpdateError>(b);
    const auto &offer = std::get<std::optional<UpdateOffer>>(a);
    const auto &other = std::get<std::optional<UpdateOffer>>(b);
    return offer.has_value() == other.has_value()
        && (!offer || (offer->version == other->version && offer->url == other->url && offer->sha256 == other->sha256));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const Outcome checked = outcomeOf(
        [&] { return UpdateManifest::verifyAndParse(input, platform, channel, currentVersion, osVersion, trust); });
    if (std::holds_alternative<UpdateError>(checked)
        && (std::get<UpdateError>(checked) == UpdateError::badFormat
            || std::get<UpdateError>(checked) == UpdateError::badSignature))
        return 0;

    // Past the signature: the envelope's payload carries the maker's
    // signature, and the outcome is the payload's.
    const auto envelope = Fuzz::object(input);
    FUZZ_CHECK(envelope.has_value());
    const QByteArray payload = envelope->value(QStringLiteral("payload")).toString().toUtf8();
    const auto signature = SignatureCheck::decodeBase64(envelope->value(QStringLiteral("signature")).toString());
    const auto key = SignatureCheck::decodeBase64(trust.publicKeyBase64);
    FUZZ_CHECK(signature && key
               && SignatureCheck::verify(*key, *signature, payload) == SignatureCheck::Result::verified);
    FUZZ_CHECK(sameOutcome(checked, outcomeOf([&] {
                               return UpdateManifest::parsePayload(payload, platform, channel, currentVersion,
                                                                   osVersion, trust.downloadHost);
                           })));
    return 0;
}
