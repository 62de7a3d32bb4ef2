/*
 * Checks the texts of the pairing screen for a code, its seconds left and an error, and what
 * leaving that screen asks of the console.
 */
#include "fakechildconsole.h"

#include "ChildViews/pairingmodel.h"

#include "texts/mactext.h"

#include <gtest/gtest.h>

namespace {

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
    // An empty code becomes six dots. The validity line needs more than zero seconds: 1 gives
    // "00:01" and 600 gives "10:00", while 0 and -3 give none. An expired code itself stays, and
    // so does a space inside a code.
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
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "managed" : "not managed");
        // New for each pass, so that the managed case can be checked for no call at all.
        FakeChildConsole console;
        console.managed = managed;
        PairingModel::leave(console);
        EXPECT_EQ(console.calls, managed ? QStringList() : QStringList{"changeModeAuthorized"});
    }
}
