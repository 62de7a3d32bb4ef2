// The parent-PIN verifiers: the service's verifier reply as the agent keeps
// it, and the kept record as read back from the settings.
#include "fuzzsupport.h"

#include "Child/pinverifierstore.h"

#include "Platform/fake/fakesettings.h"
#include "base/settingskeys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);

    // A kept record as the settings may hold it.
    if (const auto decoded = BoundPinVerifiers::decode(input)) {
        FUZZ_CHECK(BoundPinVerifiers::decode(decoded->encoded()) == decoded);
        const QStringList usable = BoundPinVerifiers::usable(decoded, decoded->familyId, decoded->deviceId);
        FUZZ_CHECK(usable == (decoded->familyId.isEmpty() ? QStringList() : decoded->verifiers));
        FUZZ_CHECK(BoundPinVerifiers::usable(decoded, decoded->familyId + u'x', decoded->deviceId).isEmpty());
    }

    // A reply is kept as it reads, and only verifiers with a salt are kept.
    const auto reply = Fuzz::object(input);
    if (!reply)
        return 0;
    Platform::FakeSettings settings;
    settings.setData(SettingsKeys::legacyFamilyPinVerifiers, "legacy");
    PinVerifierStore store(settings);
    store.save(*reply);
    const auto expected = BoundPinVerifiers::from(*reply);
    FUZZ_CHECK(store.stored() == expected);
    if (expected) {
        FUZZ_CHECK(!expected->familyId.isEmpty() && !expected->verifiers.isEmpty());
        for (const QString &verifier : expected->verifiers)
            FUZZ_CHECK(verifier.contains(u':'));
    } else {
        FUZZ_CHECK(!settings.contains(SettingsKeys::legacyFamilyPinVerifiers));
    }
    return 0;
}
