/*
 * Checks the pairing screen's model in two parts: the texts derived from a code, its remaining
 * seconds and an error, and what leaving the screen does to the app's mode.
 */
#include "ChildViews/pairingmodel.h"

#include "app/shell/modelharness.h"

#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected line from the same text table, so the cases fix only the clock and not the
// wording.
QString validFor(const char *clock)
{
    return MacText::t(QStringLiteral("pair.valid_for"), {{QStringLiteral("a"), QString::fromLatin1(clock)}});
}

} // namespace

TEST(PairingModel, CodeValidityAndError)
{
    struct Case
    {
        const char *name;
        QString code;
        int seconds;
        std::optional<QString> error;
        PairingModel model;
    };
    // An empty code shows six dots, and other codes pass through unchanged, spaces included. The
    // validity line needs at least one second: 600 gives 10:00, while 0 and -3 give none.
    const Case cases[] = {
        {"before the first answer", "", 0, std::nullopt, {"......", std::nullopt, std::nullopt}},
        {"last second", "482913", 1, std::nullopt, {"482913", validFor("00:01"), std::nullopt}},
        {"expired", "482913", 0, std::nullopt, {"482913", std::nullopt, std::nullopt}},
        {"ten minutes with an error", "482 913", 600, "Server down", {"482 913", validFor("10:00"), "Server down"}},
        {"below zero", "1", -3, std::nullopt, {"1", std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PairingModel::of(c.code, c.seconds, c.error), c.model);
    }
}

TEST(PairingModel, LeavingChangesTheModeOnlyOnAnUnmanagedComputer)
{
    {
        SCOPED_TRACE("no enrolment");
        ModelHarness h;
        h.settings.setString(SettingsKeys::appMode, QStringLiteral("child"));
        AppModel &app = h.makeStarted();
        PairingModel::leave(app);
        EXPECT_TRUE(h.child.calls.contains("forgetForModeChange"));
        EXPECT_EQ(app.choice(), std::nullopt);
    }
    {
        SCOPED_TRACE("legacy solo mode");
        ModelHarness h;
        h.settings.setString(SettingsKeys::appMode, QStringLiteral("solo"));
        // With this flag set, leaving must change nothing: the data is not forgotten, the mode
        // stays and no toast appears.
        h.child.solo = true;
        AppModel &app = h.makeStarted();
        PairingModel::leave(app);
        EXPECT_FALSE(h.child.calls.contains("forgetForModeChange"));
        EXPECT_EQ(app.choice(), AppMode::solo);
        EXPECT_EQ(app.toastText(), std::nullopt);
    }
}
