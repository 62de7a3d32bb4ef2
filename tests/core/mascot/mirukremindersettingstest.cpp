/*
 * Checks how reminder settings are cleaned up and read from storage. The constructor puts
 * milestones into one normal form, so equal settings compare equal however they were given.
 * parseStored accepts an object, an older array of rows, or bytes that make no sense, and answers
 * with usable settings in each case here.
 */
#include "mascot/mirukremindersettings.h"

#include <gtest/gtest.h>

namespace {
// Takes 64-bit values so that numbers too large for int reach the constructor unwrapped.
MirukReminderSettings enabledWith(const QList<qint64> &milestones)
{
    return MirukReminderSettings(true, milestones);
}
}

TEST(MirukReminderSettings, ConstructorNormalizes)
{
    // Duplicates go, values outside 0…120 are dropped rather than clamped, and the rest is sorted
    // from largest to smallest.
    EXPECT_EQ(enabledWith({5, 10, 5, 130, -1, 0}).milestones(), QList<int>({10, 5, 0}));
    EXPECT_EQ(enabledWith({std::numeric_limits<qint64>::max(), 120, std::numeric_limits<qint64>::min()}).milestones(),
              QList<int>{120});
    // Enabled without milestones is a state of its own, not the same as off.
    EXPECT_TRUE(enabledWith({}).enabled());
    EXPECT_TRUE(enabledWith({}).milestones().isEmpty());

    // Switching off discards the milestones, so this equals off() although 10 was passed.
    const MirukReminderSettings disabled(false, {10});
    EXPECT_FALSE(disabled.enabled());
    EXPECT_TRUE(disabled.milestones().isEmpty());
    EXPECT_EQ(disabled, MirukReminderSettings::off());

    EXPECT_TRUE(MirukReminderSettings::standard().enabled());
    EXPECT_EQ(MirukReminderSettings::standard().milestones(), QList<int>({10, 5, 1, 0}));
}

TEST(MirukReminderSettings, ParsesEveryStoredForm)
{
    const MirukReminderSettings standard = MirukReminderSettings::standard();
    const MirukReminderSettings off = MirukReminderSettings::off();
    struct Case
    {
        const char *json;
        MirukReminderSettings settings;
    };
    // In the object form only a real false turns reminders off, and a list with nothing usable
    // falls back to the standard one. In the list, 2.9 is cut to 2 and true and false count as 1
    // and 0. In the row form no enabled row means off, a row without "isEnabled" counts as
    // enabled, and 0 joins the enabled rows' values: 10 gives 10 and 0.
    const Case cases[] = {
        // The current object form.
        {R"({"mascotEnabled":false,"milestones":[10]})", off},
        {R"({"milestones":[15,"5",2.9]})", enabledWith({15, 5, 2})},
        {R"({"mascotEnabled":true,"milestones":[3]})", enabledWith({3})},
        {R"({"mascotEnabled":"no","milestones":[3]})", enabledWith({3})},
        {R"({"milestones":[]})", standard},
        {R"({})", standard},
        {R"({"milestones":7})", standard},
        {R"({"mascotEnabled":true,"milestones":[500]})", standard},
        // Numbers are read whole; texts only as a sign and digits; whatever
        // gives no number or lies outside 0…120 (saturated, never wrapped) is dropped.
        {R"({"milestones":[true,false,-2.7,"+7","-3"," 8","9 ","1e1","","-","0x10",null,{},[4]]})",
         enabledWith({7, 1, 0})},
        {R"({"milestones":[1e300,-1e300,18446744073709551616,"99999999999999999999",9223372036854775807,6]})",
         enabledWith({6})},
        // The older per-row form.
        {R"([{"isEnabled":true,"timeOffsetMinutes":10},{"isEnabled":false,"timeOffsetMinutes":3}])",
         enabledWith({10, 0})},
        {R"([{"isEnabled":false}])", off},
        {R"([])", off},
        {R"([5,"x",null])", off},
        {R"([{"timeOffsetMinutes":0}])", enabledWith({0})},
        {R"([{"isEnabled":1,"timeOffsetMinutes":"15"},{"timeOffsetMinutes":121},{"timeOffsetMinutes":1e30},{}])",
         enabledWith({15, 0})},
        // Bare values, and bytes that are not JSON.
        {"42", standard},
        {R"("on")", standard},
        {"null", standard},
        {"false", standard},
        {"", standard},
        {"{bad", standard},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MirukReminderSettings::parseStored(c.json), c.settings) << c.json;
    // No stored value at all gives the standard settings too.
    EXPECT_EQ(MirukReminderSettings::parse(std::nullopt), standard);
}
