/*
 * Checks how the PIN verifiers of a service reply are written to the settings and read back. A
 * reply with verifiers is stored bound to its family and device, one without them clears what was
 * stored, and a value that cannot be decoded reads as none.
 */
#include "Child/pinverifierstore.h"

#include "Platform/fake/fakesettings.h"
#include "base/settingskeys.h"

#include <QJsonArray>

#include <gtest/gtest.h>

TEST(PinVerifierStore, AReplyWithVerifiersIsKeptBoundToItsFamily)
{
    Platform::FakeSettings settings;
    PinVerifierStore store(settings);

    store.save(
        {{"familyId", "fam_1"}, {"deviceId", "dev_1"}, {"hasPin", true}, {"verifiers", QJsonArray{"salt:ab12"}}});

    EXPECT_EQ(store.stored(),
              BoundPinVerifiers::make(QStringLiteral("fam_1"), QStringLiteral("dev_1"), {QStringLiteral("salt:ab12")}));
}

TEST(PinVerifierStore, AReplyWithoutVerifiersRemovesTheStoredOnes)
{
    Platform::FakeSettings settings;
    PinVerifierStore store(settings);
    store.save({{"familyId", "fam_1"}, {"hasPin", true}, {"verifiers", QJsonArray{"salt:ab12"}}});
    // Planted by hand to show that the removal covers the legacy key too.
    settings.setString(SettingsKeys::legacyFamilyPinVerifiers, QStringLiteral("old"));

    store.save({{"familyId", "fam_1"}, {"hasPin", false}});

    EXPECT_EQ(store.stored(), std::nullopt);
    // An undecodable value would also read as none, so the keys themselves must be gone.
    EXPECT_FALSE(settings.contains(SettingsKeys::familyPinVerifiersBound));
    EXPECT_FALSE(settings.contains(SettingsKeys::legacyFamilyPinVerifiers));
}

TEST(PinVerifierStore, UndecodableBytesReadAsNone)
{
    Platform::FakeSettings settings;
    // Valid JSON, but the family id is a number and there are no verifiers.
    settings.setData(SettingsKeys::familyPinVerifiersBound, "{\"familyId\":1}");
    EXPECT_EQ(PinVerifierStore(settings).stored(), std::nullopt);
    settings.setString(SettingsKeys::familyPinVerifiersBound, QStringLiteral("text"));
    EXPECT_EQ(PinVerifierStore(settings).stored(), std::nullopt);
}
