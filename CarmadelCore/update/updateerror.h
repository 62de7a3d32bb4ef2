#pragma once

#include <QString>

// Why a manifest is refused. Thrown as a value by UpdateManifest, and
// `tooLarge` by the manifest's download.
enum class UpdateError {
    badFormat,
    badSignature,
    wrongChannel,
    untrustedURL,
    notSupportedOS,
    tooLarge,
};

// The case's name ("badSignature"), as the diagnostic log writes it.
QString toString(UpdateError error);
