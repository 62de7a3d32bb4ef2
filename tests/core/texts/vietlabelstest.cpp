/*
 * Checks the labels that turn raw platform names, command types, states and second counts into
 * readable text. The labels take no language in most calls and follow the current one, so the
 * fixture sets an environment around each test. Names are matched whole, and an unknown one is
 * shown as it came, so a new value from elsewhere still has a label.
 */
#include "texts/vietlabels.h"

#include "support/scopedguards.h"

#include <gtest/gtest.h>

namespace {

// Pairs an input with its expected label.
template <typename Value>
using Cases = std::vector<std::pair<Value, QString>>;

class VietLabelsTest : public ::testing::Test
{
protected:
    // The stored English outranks the Vietnamese system settings, so an English label also shows
    // that the stored choice was used. Each test gets a fresh fixture, and changes to these fields
    // do not carry over.
    ScopedLangEnvironment environment{"en", {"vi-VN"}, "VN"};
};

TEST_F(VietLabelsTest, Platforms)
{
    // An empty name becomes Device. Case matters for ios, which stays as it is, but both spellings
    // of Linux are known. Linux Mint is not matched by its beginning.
    const Cases<QString> cases{
        {"iOS", "iPhone / iPad"},
        {"Android", "Android"},
        {"Android_TV", "Android TV"},
        {"macOS", "Mac"},
        {"Windows", "Windows PC"},
        {"", "Device"},
        {"ios", "ios"},
        {"Linux", "Linux computer"},
        {"linux", "Linux computer"},
        {"Linux Mint", "Linux Mint"},
    };
    for (const auto &[value, label] : cases)
        EXPECT_EQ(VietLabels::platform(value), label) << value.toStdString();
}

TEST_F(VietLabelsTest, CommandTypesAndStates)
{
    // Several types share one label, so a label cannot be turned back into its type. Lower-case
    // unlock_all is unknown and comes back unchanged.
    const Cases<QString> commands{
        {"LOCK_APP", "Lock now"},
        {"DEVICE_LOCK", "Lock now"},
        {"REQUEST_IMMEDIATE_RESTRICTION", "Lock now"},
        {"UNLOCK_APP", "Unlock"},
        {"RELEASE_RESTRICTION", "Unlock"},
        {"GRANT_EXTRA_TIME", "Add time"},
        {"REDUCE_EXTRA_TIME", "Reduce time"},
        {"UNLOCK_ALL", "Turn off limits"},
        {"RESTORE_RESTRICTIONS", "Turn on limits"},
        {"APPLY_POLICY", "Update schedule"},
        {"UPDATE_APP_POLICY", "Change limited apps"},
        {"REQUEST_APP_INVENTORY", "Load app list"},
        {"QUERY_STATUS", "Check status"},
        {"unlock_all", "unlock_all"},
        {"REBOOT", "REBOOT"},
    };
    for (const auto &[type, label] : commands)
        EXPECT_EQ(VietLabels::command(type), label) << type.toStdString();

    const Cases<QString> states{
        {"QUEUED", "Waiting for device to connect"},
        {"DELIVERED", "Delivered, waiting for confirmation"},
        {"APPLIED", "Done"},
        {"FAILED", "Couldn't be done"},
        {"UNSUPPORTED", "Not supported on this device"},
        {"EXPIRED", "Expired"},
        {"queued", "queued"},
    };
    for (const auto &[state, label] : states)
        EXPECT_EQ(VietLabels::commandState(state), label) << state.toStdString();
}

TEST_F(VietLabelsTest, Durations)
{
    // Smaller units are cut off, not rounded: 3599 is 59 min, and 3659 is 1 h with its 59 seconds
    // dropped. Negative input counts as zero. Hours are not turned into days, so 90060 seconds
    // read 25 h 1 min.
    const Cases<qint64> cases{
        {0, "0 sec"},  {-5, "0 sec"}, {59, "59 sec"},      {60, "1 min"},        {3599, "59 min"},
        {3600, "1 h"}, {3659, "1 h"}, {3660, "1 h 1 min"}, {7199, "1 h 59 min"}, {25 * 3600 + 60, "25 h 1 min"},
    };
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(VietLabels::duration(seconds), label) << seconds;
}

TEST_F(VietLabelsTest, Clocks)
{
    // The hour appears from 3600 on and has no leading zero, while minutes and seconds keep two
    // digits. Below zero the clock stays at 00:00.
    const Cases<qint64> cases{
        {0, "00:00"},
        {-1, "00:00"},
        {65, "01:05"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {36000, "10:00:00"},
        {25 * 3600 + 61, "25:01:01"},
    };
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(VietLabels::clock(seconds), label) << seconds;
}

TEST_F(VietLabelsTest, LastSeen)
{
    // Just now lasts through 89 seconds and also covers negative ages. At 90 the label starts at 1
    // min, since 90 / 60 is cut down to 1; likewise 86399 is still 23 h.
    const Cases<std::optional<qint64>> cases{
        {std::nullopt, "Never connected"},
        {-30, "Just now"},
        {0, "Just now"},
        {89, "Just now"},
        {90, "1 min ago"},
        {3599, "59 min ago"},
        {3600, "1 h ago"},
        {86399, "23 h ago"},
        {86400, "1 day ago"},
        {2 * 86400, "2 days ago"},
    };
    // The -1 only labels a failed case that has no value; the call itself receives the empty
    // optional.
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(VietLabels::lastSeen(seconds), label) << seconds.value_or(-1);
}

TEST_F(VietLabelsTest, LabelsFollowTheCurrentLanguage)
{
    // Set after the fixture was built, so these labels must look up the language at the time of
    // the call.
    environment.stored = "vi";
    EXPECT_EQ(VietLabels::duration(3660), "1 giờ 1 phút");
    EXPECT_EQ(VietLabels::lastSeen(3 * 86400), "3 ngày trước");
    EXPECT_EQ(VietLabels::platform("macOS"), "Máy Mac");
    EXPECT_EQ(VietLabels::platform("Linux"), "Máy tính Linux");
}

TEST_F(VietLabelsTest, WeekdaysMondayFirstInTheLanguageAsked)
{
    EXPECT_EQ(VietLabels::weekdayShort(), QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    // A language passed in outranks the stored English. The list starts on Monday, so Sunday, CN,
    // comes last.
    EXPECT_EQ(VietLabels::weekdayShort(DesktopLang::vi), QStringList({"T2", "T3", "T4", "T5", "T6", "T7", "CN"}));
}

} // namespace
