// The payload of the maker's update manifest, as the updater reads it once
// its signature was checked: what it offers is a newer, well-formed release
// of this platform, fetched over https from the maker's host alone, and says
// what the payload says.
#include "fuzzsupport.h"

#include "update/sha256.h"
#include "update/updatemanifest.h"

#include <QJsonDocument>

#include <variant>

namespace {

const QString platform = QStringLiteral("linux");
const QString channel = QStringLiteral("stable");
const QString currentVersion = QStringLiteral("1.4.2");
const UpdateManifest::OSVersion osVersion{12, 0};
const QString downloadHost = QStringLiteral("updates.carmadel.invalid");

std::optional<UpdateOffer> offerOf(const QByteArray &payload)
{
    try {
        return UpdateManifest::parsePayload(payload, platform, channel, currentVersion, osVersion, downloadHost);
    } catch (UpdateError) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray payload = Fuzz::bytes(data, size);
    const std::optional<UpdateOffer> offer = offerOf(payload);
    if (!offer)
        return 0;
    FUZZ_CHECK(UpdateManifest::isValidVersion(offer->version));
    FUZZ_CHECK(UpdateManifest::compare(offer->version, currentVersion) > 0);
    FUZZ_CHECK(UpdateManifest::compare(currentVersion, offer->version) < 0);
    FUZZ_CHECK(offer->url.scheme() == u"https" && offer->url.host() == downloadHost && offer->url.port() == -1
               && offer->url.userInfo().isEmpty());
    FUZZ_CHECK(UpdateManifest::isTrustedDownload(offer->url, platform, downloadHost));
    FUZZ_CHECK(!offer->url.path().contains(QStringLiteral("..")));
    FUZZ_CHECK(Sha256::isHexDigest(offer->sha256));

    const QJsonObject release = QJsonDocument::fromJson(payload).object().value(platform).toObject();
    FUZZ_CHECK(release.value(QStringLiteral("version")).toString() == offer->version);
    FUZZ_CHECK(release.value(QStringLiteral("sha256")).toString() == offer->sha256);
    FUZZ_CHECK(QUrl(release.value(QStringLiteral("url")).toString(), QUrl::StrictMode) == offer->url);
    return 0;
}
