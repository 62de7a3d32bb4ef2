#pragma once

#include "updateerror.h"
#include "updateoffer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The maker's signed update manifest: a JSON envelope {"payload": "<JSON
// text>", "signature": "<base64 DER ECDSA P-256 over SHA-256 of payload>"}.
// Pure rules, no state, any thread.
namespace UpdateManifest {

// The operating system's version, compared major first.
struct OSVersion
{
    int major = 0;
    int minor = 0;
    auto operator<=>(const OSVersion &) const = default;
};

// What a manifest is checked against.
struct Trust
{
    // P-256 public key, DER SubjectPublicKeyInfo, standard base64.
    QString publicKeyBase64;
    // The only host release files may come from.
    QString downloadHost;
};

// The newer version the manifest offers for `platform` on `channel`, or
// nothing when it offers the running version or an older one. Throws
// UpdateError when the manifest is refused; the checks run in a fixed order
// and the first failure is thrown.
std::optional<UpdateOffer> verifyAndParse(const QByteArray &data, const QString &platform, const QString &channel,
                                          const QString &currentVersion, OSVersion osVersion, const Trust &trust);
// The same for the payload alone, the checks behind the signature: only for a
// payload whose signature was checked.
std::optional<UpdateOffer> parsePayload(const QByteArray &payload, const QString &platform, const QString &channel,
                                        const QString &currentVersion, OSVersion osVersion,
                                        const QString &downloadHost);

// 1 when `a` is newer than `b`, -1 when older, 0 when they compare equal.
// Parts are compared as integers (a part that is not one counts as 0) and
// missing trailing parts as 0, so 1.2 equals 1.2.0.
int compare(const QString &a, const QString &b);

// Exactly three dot-separated signed 64-bit decimal integers.
bool isValidVersion(const QString &version);

// Whether `url` names a release file of `platform` ("macos", "windows",
// "linux") at the maker's download location `host`: https, exactly that host,
// no user name, no explicit port, and the platform's file name pattern.
bool isTrustedDownload(const QUrl &url, const QString &platform, const QString &host);

} // namespace UpdateManifest
