/*
 * Checks the device detail model against the in-memory console and application: which texts and
 * buttons a device record leads to, which commands the quick actions send, and how removing,
 * leaving and loading apps behave. Tables of cases cover the pure derivations, while the action
 * tests press a model method and read the recorded commands or calls. Since the fakes finish at
 * once unless held, results can be checked right after the call. The PIN and app-switching tests
 * depend on the order of steps, as they catch an operation halfway.
 */
#include "consolefakes.h"

#include "ParentViews/devicedetailmodel.h"

#include "support/scopedguards.h"

#include <gtest/gtest.h>

using Primary = LimitButtons::Primary;

namespace {

// The language guard is declared first, so it is in place before the fakes are built and goes
// last. Expected texts below are the English ones. Models live in the test bodies and refer to the
// fakes, which outlive them.
struct Device : ::testing::Test
{
    // The limit flag and the lock state are set independently so that contradictory pairs can be
    // tested. Three managed apps keep the "No apps chosen yet" hint out of the way unless a test
    // sets the count to 0.
    FamilyDevice record(std::optional<bool> limit, std::optional<QString> state)
    {
        FamilyDevice device = sampleDevice(u"dev_a"_qs, u"Bo"_qs, true, std::move(state));
        device.limitEnabled = limit;
        device.managedAppCount = 3;
        return device;
    }

    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
};

QJsonObject object(std::initializer_list<std::pair<QString, int>> values)
{
    QJsonObject result;
    for (const auto &[key, value] : values)
        result.insert(key, value);
    return result;
}

} // namespace

// Title and buttons are derived separately. In the first row the flag is off but the state is
// LOCKED: the title says "Not limited", while the buttons follow the lock and offer to disable it.
// PAUSED gives "Limits off" whatever the flag says. "Lock now" is missing just in the LOCKED rows,
// and an unknown state is treated like a missing one.
TEST_F(Device, StatusAndButtonsPerState)
{
    struct Case
    {
        std::optional<bool> limit;
        std::optional<QString> state;
        QString title;
        Primary primary;
        bool lockNow;
    };
    const QList<Case> cases{
        {false, u"LOCKED"_qs, u"Not limited"_qs, Primary::disable, false},
        {false, u"PAUSED"_qs, u"Limits off"_qs, Primary::enable, true},
        {true, u"PAUSED"_qs, u"Limits off"_qs, Primary::enable, true},
        {std::nullopt, std::nullopt, u"Status unknown"_qs, Primary::enable, true},
        {true, u"LOCKED"_qs, u"Limited"_qs, Primary::disable, false},
        {true, u"TEMP_ALLOWED"_qs, u"Extra time"_qs, Primary::disable, true},
        {true, u"UNLOCKED"_qs, u"Not limited"_qs, Primary::enable, true},
        {true, u"SOMETHING"_qs, u"Status unknown"_qs, Primary::enable, true},
    };
    for (const Case &c : cases) {
        const FamilyDevice device = record(c.limit, c.state);
        DeviceDetailModel model(console, app, device);
        // The streamed state names the failing row, with "-" for a record that has none.
        EXPECT_EQ(DeviceDetailModel::stateTitle(device), c.title) << c.state.value_or(u"-"_qs).toStdString();
        EXPECT_EQ(model.buttons(), (LimitButtons::Decision{c.primary, c.lockNow}));
    }
    // No lock state and no limit flag: limits count as on, so no hint. Nor
    // once a parent turned them off: "Not limited yet" would contradict
    // "Limits off".
    EXPECT_TRUE(DeviceDetailModel::hints(record(std::nullopt, std::nullopt)).isEmpty());
    for (const std::optional<bool> limit : {std::optional<bool>(false), std::optional<bool>()})
        EXPECT_TRUE(DeviceDetailModel::hints(record(limit, u"PAUSED"_qs)).isEmpty());
}

// The remaining time is the end time minus the server's clock, less the local time passed since
// the record arrived. An end of 1'000'090 against 1'000'000 leaves 90 seconds, "01:30"; 30 seconds
// later it is "01:00", and after 200 it stops at "00:00" instead of going negative. From an hour
// up the hours appear: 3725 seconds read "1:02:05". An end of 0 or below gives no line, nor does a
// state without a countdown.
TEST_F(Device, TimeLineCountsOnTheServersClock)
{
    FamilyDevice device = record(true, u"TEMP_ALLOWED"_qs);
    // These two values describe the same moment on two clocks that disagree widely, so comparing
    // the end time with the local clock directly would give a wrong result.
    device.serverNowEpoch = 1'000'000;
    device.receivedAt = Date::fromEpoch(5'000);
    struct Case
    {
        QString state;
        qint64 until;
        double after;
        std::optional<QString> line;
    };
    const QList<Case> cases{
        {u"TEMP_ALLOWED"_qs, 1'000'090, 0, u"01:30 of extra time left"_qs},
        {u"TEMP_ALLOWED"_qs, 1'003'725, 0, u"1:02:05 of extra time left"_qs},
        {u"TEMP_ALLOWED"_qs, 1'000'090, 30, u"01:00 of extra time left"_qs},
        {u"TEMP_ALLOWED"_qs, 1'000'090, 200, u"00:00 of extra time left"_qs},
        {u"TEMP_ALLOWED"_qs, 0, 0, std::nullopt},
        {u"LOCKED"_qs, 1'000'600, 0, u"10:00 until the break ends"_qs},
        {u"LOCKED"_qs, -1, 0, std::nullopt},
        {u"PAUSED"_qs, 1'000'600, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        device.lockState = c.state;
        device.lockUntilEpoch = c.until;
        // The local wall clock is far off: only the time passed counts.
        EXPECT_EQ(DeviceDetailModel::timeLine(device, device.receivedAt + c.after), c.line) << c.until;
    }
}

// Hints are compared as an ordered list: limits first, then the default app list, then the
// connection. The default-list hint appears for Windows and Linux with no chosen apps but not for
// Android.
TEST_F(Device, HintsUsageAndIcons)
{
    FamilyDevice windows = record(false, std::nullopt);
    windows.managedAppCount = 0;
    windows.liveOnline = false;
    EXPECT_EQ(
        DeviceDetailModel::hints(windows),
        (QStringList{
            u"Not limited yet. Add time and limits turn on: when time runs out, listed apps close."_qs,
            u"No apps chosen yet, so the default list is used: popular browsers and games."_qs,
            u"Offline (Never connected). Commands arrive when it's back online; limits keep working on the device."_qs}));
    FamilyDevice android = record(true, std::nullopt);
    android.platform = u"Android"_qs;
    android.managedAppCount = 0;
    EXPECT_TRUE(DeviceDetailModel::hints(android).isEmpty());
    EXPECT_EQ(DeviceDetailModel::usedToday(android), u"No data yet"_qs);
    FamilyDevice linuxComputer = record(true, std::nullopt);
    linuxComputer.platform = u"Linux"_qs;
    linuxComputer.managedAppCount = 0;
    EXPECT_EQ(DeviceDetailModel::hints(linuxComputer),
              QStringList{u"No apps chosen yet, so the default list is used: popular browsers and games."_qs});

    // The first entry spells out std::pair to fix the element type; the remaining braces convert
    // to it. An empty platform falls back to the phone symbol, and "linux" must match as well as
    // "Linux".
    for (const auto &[platform, symbol] : {std::pair{u"Android"_qs, u"smartphone"_qs},
                                           {u"Android_TV"_qs, u"tv"_qs},
                                           {u""_qs, u"smartphone"_qs},
                                           {u"macOS"_qs, u"laptopcomputer"_qs},
                                           {u"Windows"_qs, u"desktopcomputer"_qs},
                                           {u"Linux"_qs, u"desktopcomputer"_qs},
                                           {u"linux"_qs, u"desktopcomputer"_qs},
                                           {u"iOS"_qs, u"iphone"_qs}})
        EXPECT_EQ(DeviceDetailModel::platformSymbol(platform), symbol);
}

TEST_F(Device, QuickActionsSendTheirCommands)
{
    // The record is LOCKED, so the primary button is "disable" and pressing it must send
    // UNLOCK_ALL. Its id differs from the console's own computer, so no PIN stands between press
    // and command.
    DeviceDetailModel model(console, app, record(true, u"LOCKED"_qs));
    EXPECT_FALSE(model.takeBackShown());
    model.pressPrimary();
    model.lockNow();
    model.add(15);
    model.takeBack(30);
    // An ASSERT, because the lines below index the list and would read past its end if a command
    // were missing.
    ASSERT_EQ(console.commands.size(), 4);
    EXPECT_EQ(console.commands[0].type, u"UNLOCK_ALL"_qs);
    EXPECT_EQ(console.commands[1].type, u"LOCK_APP"_qs);
    // The reason is expected in Vietnamese although the fixture runs in English, so this text must
    // not follow the interface language.
    EXPECT_EQ(console.commands[1].payload, (QJsonObject{{u"reason"_qs, u"Ba mẹ khóa ngay"_qs}}));
    EXPECT_EQ(console.commands[2].type, u"GRANT_EXTRA_TIME"_qs);
    EXPECT_EQ(console.commands[2].payload, object({{u"grantedMinutes"_qs, 15}, {u"tempMinutes"_qs, 15}}));
    // Taking back sends a positive number of minutes; the direction lies in the command, not in a
    // sign.
    EXPECT_EQ(console.commands[3].payload, object({{u"minutes"_qs, 30}}));
    for (const auto &command : console.commands)
        EXPECT_EQ(command.deviceId, u"dev_a"_qs);
}

TEST_F(Device, TakeBackIsOfferedAfterAGrantFromThisConsoleOrWhileExtraTimeRuns)
{
    DeviceDetailModel model(console, app, record(true, u"LOCKED"_qs));
    EXPECT_FALSE(model.takeBackShown());
    model.add(15);
    // The grant is noted in the console, not in the model, which is why clearing the console's set
    // hides the offer again.
    EXPECT_EQ(console.extraAdded, QSet<QString>{u"dev_a"_qs});
    EXPECT_TRUE(model.takeBackShown());
    // The console no longer counts the grant as recent.
    console.extraAdded.clear();
    EXPECT_FALSE(model.takeBackShown());

    // Nothing was granted to this device from here; the running extra time alone is enough.
    DeviceDetailModel other(console, app, sampleDevice(u"dev_b"_qs, u"B"_qs, true, u"TEMP_ALLOWED"_qs));
    EXPECT_TRUE(other.takeBackShown());
}

TEST_F(Device, CommandsToThisComputerWaitForTheParentPin)
{
    FamilyDevice me = record(true, u"UNLOCKED"_qs);
    me.id = console.thisComputer;
    DeviceDetailModel model(console, app, me);
    int asked = 0;
    // The signal is delivered directly within the same thread, so the counter is already up to
    // date when the pressing call returns.
    QObject::connect(&model, &DeviceDetailModel::selfPinRequested, &model, [&] { ++asked; });

    // Cancelled: nothing is sent, though the grant is remembered.
    model.add(15);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(console.commands.isEmpty());
    model.selfPinClosed();
    EXPECT_TRUE(console.commands.isEmpty());
    EXPECT_TRUE(model.takeBackShown());

    // Verified: the held command goes and the window opens.
    model.lockNow();
    // Verified comes before closed, as closing alone drops the held command. The count of one
    // shows both that the cancelled grant was not kept for later and that closing afterwards does
    // not send the lock twice.
    model.selfPinVerified();
    model.selfPinClosed();
    ASSERT_EQ(console.commands.size(), 1);
    EXPECT_EQ(console.commands[0].type, u"LOCK_APP"_qs);
    EXPECT_EQ(console.selfWindow, DeviceDetailModel::selfAuthorizationSeconds);
    // The window is open now, so this command goes out without a question and the count of PIN
    // requests stays at two.
    model.pressPrimary();
    EXPECT_EQ(console.commands.size(), 2);
    EXPECT_EQ(asked, 2);

    // Other devices never ask.
    console.selfWindow = 0;
    // The window was closed just before, so a command that still goes out proves that the PIN rule
    // depends on the device and not on the window.
    DeviceDetailModel other(console, app, record(true, u"LOCKED"_qs));
    other.lockNow();
    EXPECT_EQ(console.commands.size(), 3);
}

TEST_F(Device, ThisComputerFollowsItsOwnAgent)
{
    FamilyDevice me = record(true, u"UNLOCKED"_qs);
    me.id = console.thisComputer;
    app.localLock = u"LOCKED"_qs;
    DeviceDetailModel model(console, app, me);
    // Without a child identity the server's record counts.
    EXPECT_EQ(model.executedLockState(), u"UNLOCKED"_qs);
    app.credentials = true;
    // The same model answers differently once credentials exist, so the local state is asked for
    // on each call, not stored at construction. The agent's LOCKED decides the buttons, while
    // stateTitle() still reads the server's UNLOCKED from the record.
    EXPECT_EQ(model.buttons(), (LimitButtons::Decision{Primary::disable, false}));
    EXPECT_EQ(DeviceDetailModel::stateTitle(model.device()), u"Not limited"_qs);
}

// Unpairing locally needs all of these: the record is this computer, it has no child credentials,
// and the device is gone from the list after the deletion. Row three deletes but stays listed, so
// nothing is unpaired. With credentials, row four, the removal goes through leaving the family
// instead, and remove() is not pressed.
TEST_F(Device, RemovingAndLeaving)
{
    struct Case
    {
        bool thisComputer, credentials, listedAfter;
        QString label;
        bool leaves;
        bool unpairs;
    };
    const QList<Case> cases{
        {false, true, false, u"Remove"_qs, false, false},
        {true, false, false, u"Remove this computer"_qs, false, true},
        {true, false, true, u"Remove this computer"_qs, false, false},
        {true, true, false, u"Remove this computer"_qs, true, false},
    };
    for (const Case &c : cases) {
        // Fresh fakes for each row, because recorded calls pile up and an earlier "unpairLocally"
        // would satisfy or spoil a later check.
        FakeConsole caseConsole;
        FakeApp caseApp;
        caseApp.credentials = c.credentials;
        FamilyDevice device = record(true, std::nullopt);
        if (c.thisComputer)
            device.id = caseConsole.thisComputer;
        caseConsole.deviceList = {device};
        // Makes the fake drop the device while the deletion runs, so the model finds the list
        // already updated when it decides whether to unpair.
        caseConsole.deleteRemoves = !c.listedAfter;
        DeviceDetailModel model(caseConsole, caseApp, device);
        EXPECT_EQ(model.removeLabel(), c.label);
        EXPECT_EQ(model.removeLeavesFamily(), c.leaves);
        if (!c.leaves) {
            model.remove();
            EXPECT_EQ(caseConsole.calls.last(), u"delete:"_qs + device.id);
            EXPECT_EQ(caseApp.calls.contains(u"unpairLocally"_qs), c.unpairs);
        }
    }

    DeviceDetailModel model(console, app, record(true, std::nullopt));
    model.rename(u"  New  "_qs);
    // The spaces survive: the model passes the name on as given and does not trim it.
    EXPECT_EQ(console.calls.last(), u"rename:dev_a:  New  "_qs);
}

TEST_F(Device, LeavingReportsItsFailureInTheBanner)
{
    EXPECT_EQ(DeviceDetailModel(console, app, record(true, std::nullopt)).leaveTitle(),
              u"This computer will leave its current family?"_qs);
    app.familyName = u"Nguyen"_qs;
    DeviceDetailModel model(console, app, record(true, std::nullopt));
    EXPECT_EQ(model.leaveTitle(), u"This computer will leave the family Nguyen?"_qs);

    struct Case
    {
        APIError error;
        QString banner;
    };
    // Known PIN codes and the offline error get the app's own wording, so the server's "x" must
    // not appear. An error without a code shows the server's message unchanged.
    const QList<Case> cases{
        {{403, u"PIN_INCORRECT"_qs, u"x"_qs}, u"Incorrect PIN."_qs},
        {{429, u"PIN_LOCKED"_qs, u"x"_qs}, u"Too many attempts. Try again in 5 minutes."_qs},
        {{500, std::nullopt, u"Server broke"_qs}, u"Server broke"_qs},
        {APIError::offline(), u"An internet connection is needed. Limits stay on."_qs},
    };
    for (const Case &c : cases) {
        app.lendError = c.error;
        model.leave(u""_qs);
        EXPECT_EQ(console.bannerText, c.banner);
    }
    EXPECT_EQ(app.calls.last(), u"leave:"_qs);
}

TEST_F(Device, AppsCardAndActivity)
{
    ManagedAppsInfo info;
    info.apps = {{u"a"_qs, u"Alpha"_qs}, {u"b"_qs, u"Beta"_qs}, {u"c"_qs, u"Gamma"_qs}};
    info.managed = {u"c"_qs, u"a"_qs};
    info.reported = true;
    info.mode = u"ALLOWLIST"_qs;
    console.apps.insert(u"dev_a"_qs, info);
    DeviceDetailModel model(console, app, record(true, std::nullopt));
    EXPECT_EQ(model.appsModeLine(), u"Only selected apps are allowed"_qs);
    // Beta is not managed and is left out. The names come out as Alpha, Gamma although the managed
    // ids were given as c, a.
    EXPECT_EQ(model.appsNamesLine(), u"Alpha, Gamma"_qs);
    EXPECT_EQ(model.appsWhereLine(), u"Change it on that device: Settings › Manage limited apps."_qs);
    // The console on the child's own computer: the list is changed here.
    FamilyDevice me = record(true, std::nullopt);
    me.id = console.thisComputer;
    EXPECT_EQ(DeviceDetailModel(console, app, me).appsWhereLine(),
              u"Change it on this computer: Settings › Manage limited apps."_qs);

    info.managed.clear();
    info.mode = u"BLOCKLIST"_qs;
    console.apps.insert(u"dev_a"_qs, info);
    model.setDevice(record(true, std::nullopt));
    DeviceDetailModel empty(console, app, record(true, std::nullopt));
    EXPECT_EQ(empty.appsModeLine(), u"Selected apps are blocked"_qs);
    // With nothing managed there is no names line, while the mode line remains. Once the device
    // has not reported, the mode line goes too.
    EXPECT_EQ(empty.appsNamesLine(), std::nullopt);
    info.reported = false;
    console.apps.insert(u"dev_a"_qs, info);
    EXPECT_EQ(DeviceDetailModel(console, app, record(true, std::nullopt)).appsModeLine(), std::nullopt);

    // Twelve entries, of which number 5 belongs to another device. Filtering comes before the
    // limit of eight, leaving 0 to 4 and 6 to 8, so the last id is 8; cutting first would give
    // only seven.
    for (int i = 0; i < 12; ++i)
        console.historyList.append({QString::number(i), u"LOCK_APP"_qs, u"APPLIED"_qs,
                                    i == 5 ? u"other"_qs : u"dev_a"_qs, std::nullopt, std::nullopt});
    const QList<CommandHistoryItem> recent = model.recent();
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first().id, u"0"_qs);
    EXPECT_EQ(recent.last().id, u"8"_qs);
}

TEST_F(Device, SwitchingQuicklyNeverShowsTheFirstDevicesApps)
{
    ManagedAppsInfo first;
    first.apps = {{u"x"_qs, u"First app"_qs}};
    first.managed = {u"x"_qs};
    first.reported = true;
    console.apps.insert(u"dev_a"_qs, first);
    // Held before the model is built, because construction already starts loading the first
    // device's apps.
    console.appsHold.held = true;
    DeviceDetailModel model(console, app, record(true, std::nullopt));
    model.setDevice(sampleDevice(u"dev_b"_qs, u"Other"_qs));
    // Resumes both loads in the order they parked. The one for dev_a finishes with real data while
    // the model already shows dev_b, so its result has to be discarded.
    console.appsHold.release();
    // Both loads ended; only the second device's (nothing) may show.
    EXPECT_EQ(model.inventory(), std::nullopt);
    // Both loads must really have started; otherwise the empty inventory above would prove
    // nothing.
    EXPECT_EQ(console.calls, (QStringList{u"apps:dev_a"_qs, u"apps:dev_b"_qs}));
}
