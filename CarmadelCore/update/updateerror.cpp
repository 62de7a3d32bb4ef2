/*
 * Spells each refusal reason as its enumerator. The switch has no default, so compilers can warn
 * when an enumerator is added without a text.
 */
#include "updateerror.h"

QString toString(UpdateError error)
{
    switch (error) {
    case UpdateError::badFormat:
        return QStringLiteral("badFormat");
    case UpdateError::badSignature:
        return QStringLiteral("badSignature");
    case UpdateError::wrongChannel:
        return QStringLiteral("wrongChannel");
    case UpdateError::untrustedURL:
        return QStringLiteral("untrustedURL");
    case UpdateError::notSupportedOS:
        return QStringLiteral("notSupportedOS");
    case UpdateError::tooLarge:
        return QStringLiteral("tooLarge");
    }
    // Reached only by a value outside the enumerators.
    return {};
}
