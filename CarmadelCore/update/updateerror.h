#pragma once

#include <QString>

// Why a manifest is refused. Thrown as a value by UpdateManifest.
enum class UpdateError {
    badFormat,
    badSignature,
    wrongChannel,
    untrustedURL,
    notSupportedOS,
};

// The case's name ("badSignature"), as the diagnostic log writes it.
QString toString(UpdateError error);
