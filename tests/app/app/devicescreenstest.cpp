/*
 * Drives the parent's device screens and sheets offscreen and checks what reached the console, the
 * app or the service. Most tests run on FakeConsole, whose recorded calls, commands and saves are
 * the evidence; the locking test puts the real controller and adapter over a scripted service.
 * Sheets open, load and close through the event loop, so a step waits for the expected sheet, text
 * or button before it acts. Widgets are found by their visible text, which is why each test fixes
 * the language to English first.
 */
#include "app/screens/parentviews/consolefakes.h"
#include "app/screens/parentviews/screentesting.h"

#include "App/parentconsoleadapter.h"
#include "ParentViews/devicedetailview.h"
#include "ParentViews/parenthomeview.h"
#include "ParentViews/parentsheets.h"

#include "UI/actionbutton.h"
#include "UI/bigbutton.h"
#include "UI/confirmation.h"
#include "UI/iconbutton.h"
#include "UI/textfield.h"
#include "UI/textprompt.h"
#include "app/agent/parent/parentharness.h"
#include "rules/carmadelfeatures.h"
#include "support/eventloop.h"
#include "support/scopedguards.h"
#include "texts/vietlabels.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace ScreenTesting;

namespace {

// The fields a sheet shows, in order: a sheet builds every field once and
// shows those its state asks for.
QList<QLineEdit *> shownFields(QDialog *sheet)
{
    // isVisibleTo asks whether the field would show if the sheet did, so the result does not
    // depend on the sheet being on screen already. Fields hidden by the sheet's state are left
    // out, and the indexes of those after them move down.
    QList<QLineEdit *> shown;
    for (QLineEdit *field : sheet->findChildren<QLineEdit *>()) {
        if (field->isVisibleTo(sheet))
            shown.append(field);
    }
    return shown;
}

// The button showing `text` that the sheet shows.
QAbstractButton *shownButton(QDialog *sheet, const QString &text)
{
    // The text must match in full, so "Sign out" does not find "Sign out all other devices". With
    // no match the result is null, which lets callers poll with it until the button appears.
    for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
        if (button->text() == text && button->isVisibleTo(sheet))
            return button;
    }
    return nullptr;
}

// `index` counts the shown fields only: on a PIN change 0 is the current PIN, 1 and 2 the new one
// entered twice. The keys are added to what the field already holds. A failed ASSERT leaves this
// helper but not the test that called it.
void typeInto(QDialog *sheet, int index, const QString &text)
{
    const QList<QLineEdit *> fields = shownFields(sheet);
    ASSERT_LT(index, fields.size());
    QTest::keyClicks(fields[index], text);
}

} // namespace

// Follows one lending from end to end: the add-device sheet hands over to the PIN sheet, the PIN
// is verified by the console, and only then is the app asked to add this computer.
TEST(DeviceScreens, LendingRunsFromTheAddDeviceSheetThroughThePinSheet)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});

    click(findWithText<QAbstractButton>(home.sidebar(), u"Add device"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AddDeviceSheet *>(home.sheet()); }, waitMs));
    auto *add = qobject_cast<AddDeviceSheet *>(home.sheet());
    EXPECT_EQ(add->windowModality(), Qt::WindowModal);
    // The choice is made on the model, so what is tested here is the hand-over between the two
    // sheets and not the first sheet's own buttons.
    add->model().chooseThisDevice();

    // The add-device sheet closes; the PIN sheet opens only after it is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<UserPinSheet *>(home.sheet()); }, waitMs));
    auto *pin = qobject_cast<UserPinSheet *>(home.sheet());
    EXPECT_NE(findWithText<QLabel>(pin, u"Enter the parent PIN to lend this computer."_qs), nullptr);
    // A disabled button ignores clicks, so pressing it too early would only show up as a timeout
    // further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->mainButton()->isEnabled(); }, waitMs));
    EXPECT_EQ(pin->mainButton()->text(), u"Confirm PIN"_qs);
    typeInto(pin, 0, u"1234"_qs);
    click(pin->mainButton());

    ASSERT_TRUE(QTest::qWaitFor([&] { return app.calls.contains(u"addThisDevice"_qs); }, waitMs));
    // The wait above ends at the first call; the count shows that there was no second one by then.
    EXPECT_EQ(app.calls.count(u"addThisDevice"_qs), 1);
    // The whole list is compared: lending makes no other console call than the one verification.
    EXPECT_EQ(console.calls, QStringList{u"verify:1234"_qs});
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.sheet() == nullptr; }, waitMs));
    // The flow keeps its own record of the open sheet, which has to be cleared along with the
    // dialog or the two would disagree about what is open.
    EXPECT_EQ(home.flows().shown(), HomeFlows::Sheet::none);
}

TEST(DeviceScreens, TheSettingsSheetsOpenFromTheirRows)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    SignedInSession phone;
    phone.id = u"s_phone"_qs;
    phone.deviceName = u"Mom's phone"_qs;
    console.sessions = {phone};
    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});

    click(findWithText<QAbstractButton>(home.sidebar(), u"Signed-in devices"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SignedInDevicesSheet *>(home.sheet()); }, waitMs));
    QDialog *sessions = home.sheet();
    // The sheet can be there before its list has arrived, so finding the sheet does not yet mean
    // that the phone is listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findWithText<QLabel>(sessions, u"Mom's phone"_qs) != nullptr; }, waitMs));
    EXPECT_NE(findWithText<QAbstractButton>(sessions, u"Sign out all other devices"_qs), nullptr);
    click(findWithText<QAbstractButton>(sessions, u"Close"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.sheet() == nullptr; }, waitMs));
    // The home learns of the dismissal once the sheet has finished closing.
    drainEvents();

    // A PIN change: the sheet closes and the message bar tells the parent.
    click(findWithText<QAbstractButton>(home.sidebar(), u"Parent PIN"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<UserPinSheet *>(home.sheet()); }, waitMs));
    auto *pin = qobject_cast<UserPinSheet *>(home.sheet());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->mainButton()->isEnabled(); }, waitMs));
    typeInto(pin, 0, u"1111"_qs);
    typeInto(pin, 1, u"2222"_qs);
    typeInto(pin, 2, u"2222"_qs);
    click(pin->mainButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.sheet() == nullptr; }, waitMs));
    // The first entry comes from the sessions sheet opened earlier in this test. The PIN change
    // adds a single save with the old PIN and then the new one; the repeated entry is compared in
    // the sheet and not sent.
    EXPECT_EQ(console.calls, QStringList{u"sessions"_qs} + QStringList{u"save:1111:2222"_qs});
    EXPECT_EQ(home.messageLabel()->text(), u"Parent PIN saved."_qs);
}

// A command to the computer the parent sits at is held back until the PIN is verified, then sent
// without a second click.
TEST(DeviceScreens, ACommandToThisComputerWaitsForThePinSheet)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    // The device's id is the console's own thisComputer, and that match brings up the PIN sheet;
    // commands to "dev_a" in the other tests go out at once.
    FamilyDevice me = sampleDevice(console.thisComputer, u"Family desktop"_qs, true, u"UNLOCKED"_qs);
    DeviceDetailView view(console, app, me);
    showOffscreen(view, {800, 900});

    click(findWithText<BigButton>(&view, u"Lock now"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<UserPinSheet *>(view.sheet()); }, waitMs));
    auto *pin = qobject_cast<UserPinSheet *>(view.sheet());
    EXPECT_NE(findWithText<QLabel>(pin, u"Enter the parent PIN to control this computer."_qs), nullptr);
    // Nothing may leave while the sheet is still waiting for the PIN.
    EXPECT_TRUE(console.commands.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->mainButton()->isEnabled(); }, waitMs));
    typeInto(pin, 0, u"1234"_qs);
    click(pin->mainButton());

    // Verified first, then closed: the held command goes once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.commands.size() == 1; }, waitMs));
    EXPECT_EQ(console.commands[0].type, u"LOCK_APP"_qs);
    EXPECT_TRUE(console.selfAuthorized());
    // The authorization outlasts the first command, so this click sends at once: the count is read
    // without waiting and without another PIN sheet.
    click(findWithText<BigButton>(&view, u"Lock now"_qs));
    EXPECT_EQ(console.commands.size(), 2);
}

TEST(DeviceScreens, TheCountdownMovesInPlace)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    FamilyDevice device = sampleDevice(u"dev_a"_qs, u"Bo"_qs, true, u"TEMP_ALLOWED"_qs);
    // The time left is the span between the two server times less what has passed on the local
    // clock since receipt: 1'000'090 - 1'000'000 = 90 s, and 100 - 100 = 0 s have passed, so 01:30
    // shows. At clock 101 one second has passed, which leaves 89 s, or 01:29.
    device.serverNowEpoch = 1'000'000;
    device.lockUntilEpoch = 1'000'090;
    device.receivedAt = Date(100);
    console.clock = Date(100);
    DeviceDetailView view(console, app, device);
    showOffscreen(view, {800, 900});
    QLabel *time = view.timeLabel();
    EXPECT_EQ(time->text(), u"01:30 of extra time left"_qs);
    console.clock = Date(101);
    Q_EMIT console.nowChanged();
    // The same label object must carry the new text; a label made anew each second would pass the
    // text check alone.
    EXPECT_EQ(view.timeLabel(), time);
    EXPECT_EQ(time->text(), u"01:29 of extra time left"_qs);
}

// Takes one view through three states of the same device and checks after each what is shown and
// offered, while the widgets built at the start must all survive.
TEST(DeviceScreens, NewerRecordsUpdateTheScreenInPlace)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    FamilyDevice device = sampleDevice(u"dev_a"_qs, u"Bo"_qs, true, u"UNLOCKED"_qs);
    device.usageReported = true;
    // 5400 s are 90 minutes, shown as "1 h 30 min".
    device.usageSecondsToday = 5400;
    DeviceDetailView view(console, app, device);
    showOffscreen(view, {800, 900});
    // A QPointer turns null when its widget is destroyed, so this list, read again at the end,
    // reveals a part of the screen that was torn down and rebuilt on the way. Hidden widgets are
    // in it too.
    QList<QPointer<QWidget>> built;
    for (QWidget *widget : view.findChildren<QWidget *>())
        built.append(widget);
    // Both helpers look for shown widgets. The view keeps its parts and hides those that do not
    // apply, so a text that merely exists somewhere in it would prove nothing.
    const auto shown = [&view](const QString &text) { return findShownWithText<QLabel>(&view, text) != nullptr; };
    const auto offered = [&view](const QString &text) { return findShownWithText<BigButton>(&view, text) != nullptr; };
    EXPECT_TRUE(shown(u"Not limited"_qs));
    EXPECT_TRUE(shown(u"1 h 30 min"_qs));
    EXPECT_TRUE(offered(u"Turn on limits"_qs));
    EXPECT_TRUE(offered(u"Lock now"_qs));
    EXPECT_FALSE(offered(u"Turn off limits"_qs));
    EXPECT_FALSE(offered(u"\u221215 min"_qs));
    EXPECT_TRUE(shown(u"No activity yet"_qs));

    // A grant shows the take-back row at once.
    const QPointer<BigButton> add = findShownWithText<BigButton>(&view, u"+15 min"_qs);
    click(add);
    ASSERT_EQ(console.commands.size(), 1);
    // The record still says UNLOCKED here: the row follows from the command just sent, before any
    // newer record has arrived.
    EXPECT_TRUE(offered(u"\u221215 min"_qs));

    // A lock with an end, offline, with activity.
    device.lockState = u"LOCKED"_qs;
    device.serverNowEpoch = 1'000'000;
    device.lockUntilEpoch = 1'000'090;
    device.receivedAt = Date(100);
    device.liveOnline = false;
    console.clock = Date(100);
    console.historyList = {{u"c1"_qs, u"UNLOCK_ALL"_qs, u"APPLIED"_qs, u"dev_a"_qs, std::nullopt, std::nullopt}};
    // setDevice brings the record only. The history belongs to the console, whose stateChanged
    // tells the view to look at it again.
    view.setDevice(device);
    Q_EMIT console.stateChanged();
    EXPECT_TRUE(shown(u"Limited"_qs));
    EXPECT_TRUE(shown(u"01:30 until the break ends"_qs));
    // Kept beyond this step, so that the same two texts can be checked as gone once the device is
    // online with apps chosen.
    const QStringList hints = DeviceDetailModel::hints(device);
    EXPECT_EQ(hints.size(), 2);
    for (const QString &hint : hints)
        EXPECT_TRUE(shown(hint)) << hint.toStdString();
    EXPECT_TRUE(offered(u"Turn off limits"_qs));
    EXPECT_FALSE(offered(u"Turn on limits"_qs));
    EXPECT_FALSE(offered(u"Lock now"_qs));
    EXPECT_FALSE(shown(u"No activity yet"_qs));
    EXPECT_TRUE(shown(VietLabels::command(u"UNLOCK_ALL"_qs)));

    // Online with its apps chosen and extra time without an end: no hint and
    // no countdown.
    device = sampleDevice(u"dev_a"_qs, u"Bo"_qs, true, u"TEMP_ALLOWED"_qs);
    device.managedAppCount = 2;
    view.setDevice(device);
    // The loop below looks for the old hints only; this makes sure the model has no new ones that
    // it would miss.
    ASSERT_TRUE(DeviceDetailModel::hints(device).isEmpty());
    for (const QString &hint : hints)
        EXPECT_FALSE(shown(hint)) << hint.toStdString();
    // The label still exists, as the view keeps its widgets, but it must be hidden when there is
    // no end to count down to.
    EXPECT_FALSE(view.timeLabel()->isVisibleTo(&view));

    // Nothing was made again.
    for (const QPointer<QWidget> &widget : built)
        EXPECT_FALSE(widget.isNull());
}

// Runs a lock through the real controller and adapter: the click becomes a submit request, and the
// state in the service's answer picks the banner's wording.
TEST(DeviceScreens, LockingADeviceReachesTheServiceAndTheBannerSaysWhere)
{
    ScopedLangEnvironment language{u"en"_qs};
    struct Case
    {
        const char *state;
        QString banner;
    };
    for (const Case &c :
         {Case{R"({"state":"DELIVERED"})", u"Lock now: delivered to Bo, waiting for confirmation."_qs},
          Case{R"({"state":"QUEUED"})", u"Lock now: Bo is offline and will get it when it reconnects."_qs}}) {
        // A new harness for each case starts the request counts at zero, so the wait for one
        // submit below cannot be met by the case before.
        ParentHarness harness;
        // The record is the same in both cases and has no liveOnline, so the difference between
        // the banners comes from the submit reply alone.
        harness.service.reply(
            "GET", u"api/v1/devices"_qs, 200,
            jsonObject(R"({"devices":[{"device_id":"dev_a","device_name":"Bo","platform":"Windows"}]})"));
        ParentController &controller = harness.makeSignedIn();
        harness.service.reply("POST", u"api/v1/commands/submit"_qs, 200, jsonObject(c.state));
        ParentConsoleAdapter console(controller);
        FakeApp app;
        ParentHomeView home(console, app);
        showOffscreen(home, {1100, 750});
        harness.waitUntil([&] { return qobject_cast<DeviceDetailView *>(home.detail()) != nullptr; }, "device shown");

        // The list may have been fetched already while signing in, so the reload is counted from
        // here and not from zero.
        const int reloads = harness.service.count("GET", u"api/v1/family/extra-time"_qs);
        click(findWithText<BigButton>(home.detail(), u"Lock now"_qs));
        harness.waitForCount("POST", u"api/v1/commands/submit"_qs, 1);
        const QJsonObject envelope = harness.service.requests(u"api/v1/commands/submit"_qs).constFirst().json();
        EXPECT_EQ(envelope.value(u"type"_qs), u"LOCK_APP"_qs);
        EXPECT_EQ(envelope.value(u"targetDeviceId"_qs), u"dev_a"_qs);
        // The request is on record before its answer has been handled, so the banner needs a wait
        // of its own.
        harness.waitUntil([&] { return home.messageLabel()->text() == c.banner; }, "banner");
        EXPECT_TRUE(home.messageLabel()->isVisibleTo(&home));
        // The lists reload after the command.
        harness.waitForCount("GET", u"api/v1/family/extra-time"_qs, reloads + 1);
    }
}

TEST(DeviceScreens, TheScheduleEditorOpensFromTheDeviceWithTheFlagOn)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    console.policy.rules = {{u"r1"_qs, u"Night"_qs, u"21:00"_qs, u"06:30"_qs, {1, 2}, true}};
    const FamilyDevice device = sampleDevice(u"dev_a"_qs, u"Bo"_qs);
    {
        DeviceDetailView hidden(console, app, device);
        EXPECT_EQ(findWithText<BigButton>(&hidden, u"View and edit schedule"_qs), nullptr);
    }
    // The flag is global and is needed only while the view is constructed. Switching it back right
    // after that, before the first ASSERT, keeps a failure below from leaving it on for later
    // tests.
    CarmadelFeatures::setScheduleEnabled(true);
    DeviceDetailView view(console, app, device);
    CarmadelFeatures::setScheduleEnabled(false);
    showOffscreen(view, {900, 900});
    // The device's own record has no slots, although the console's policy has one: the editor
    // below loads its rules from the console.
    EXPECT_NE(findWithText<QLabel>(&view, u"No time slots yet"_qs), nullptr);

    click(findWithText<BigButton>(&view, u"View and edit schedule"_qs));
    auto *sheet = qobject_cast<ScheduleEditorSheet *>(view.sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(620, 520));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findWithText<QLineEdit>(sheet, u"Night"_qs) != nullptr; }, waitMs));
    // The rule's card as laid out, the way the parent sees it.
    drainEvents();
    click(findWithText<QAbstractButton>(sheet, u"Tue"_qs));
    click(findWithText<QAbstractButton>(sheet, u"Save schedule"_qs));
    ASSERT_EQ(console.saves.size(), 1);
    // The rule started with days {1, 2}; clicking Tue, which is day 2, took that day out and left
    // {1}.
    EXPECT_EQ(console.saves[0].rules[0].daysOfWeek, (QList<int>{1}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sheet() == nullptr; }, waitMs));
}

// Edits one of two rules, adds a third and deletes the second, checking after the edits that the
// fields of the untouched card stay the same objects with their values and focus.
TEST(DeviceScreens, TheScheduleEditorChangesOnlyTheRuleBeingEdited)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    console.policy.rules = {{u"r1"_qs, u"Night"_qs, u"7:05"_qs, u"06:30"_qs, {1}, true},
                            {u"r2"_qs, u"Nap"_qs, u"13:00"_qs, u""_qs, {6, 7}, false}};
    QWidget presenter;
    showOffscreen(presenter, {800, 600});
    // The presenter is the sheet's parent and owns it, so the test does not delete it.
    auto *sheet = new ScheduleEditorSheet(console, sampleDevice(u"dev_a"_qs, u"Bo"_qs), &presenter);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findWithText<QLineEdit>(sheet, u"Nap"_qs) != nullptr; }, waitMs));
    drainEvents();
    const QPointer<QLineEdit> night = findWithText<QLineEdit>(sheet, u"Night"_qs);
    const QPointer<QLineEdit> nap = findWithText<QLineEdit>(sheet, u"Nap"_qs);
    // Each rule has a start and an end field, in rule order: 0 is Night's start and 3 is Nap's
    // end.
    const QList<QTimeEdit *> times = sheet->findChildren<QTimeEdit *>();
    ASSERT_EQ(times.size(), 4);
    // Shown as times; what does not read shows as midnight and stays as stored.
    EXPECT_EQ(times[0]->time(), QTime(7, 5));
    EXPECT_EQ(times[3]->time(), QTime(0, 0));
    EXPECT_EQ(sheet->model().rules()[1].endTime, u""_qs);

    // Stepping a time keeps the field and its focus.
    const QPointer<QTimeEdit> from = times[0];
    from->setFocus();
    ASSERT_TRUE(from->hasFocus());
    QTest::keyClick(from, Qt::Key_Up);
    // Lets any rebuild that was put off to the event loop happen now, so that the checks below
    // would notice it.
    drainEvents();
    ASSERT_FALSE(from.isNull());
    // The step went to the hour, 7:05 to 8:05, and the edited time is written back with two digits
    // even though the stored one was "7:05".
    EXPECT_EQ(sheet->model().rules()[0].startTime, u"08:05"_qs);
    EXPECT_TRUE(from->hasFocus());

    // A day, a new rule and a deleted one touch only their own card.
    click(findWithText<QAbstractButton>(sheet, u"Tue"_qs));
    // Night had day 1 only, so here the click adds day 2. Each card has its own Tue button, and
    // the search finds the first card's.
    EXPECT_EQ(sheet->model().rules()[0].daysOfWeek, (QList<int>{1, 2}));
    click(findWithText<QAbstractButton>(sheet, u"Add time slot"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findWithText<QLineEdit>(sheet, u"Bedtime"_qs) != nullptr; }, waitMs));
    drainEvents();
    // The delete button on the nap's card.
    click(nap->parentWidget()->findChild<IconButton *>());
    drainEvents();
    // The field goes with its card, which shows that the card was really destroyed and not just
    // hidden.
    EXPECT_TRUE(nap.isNull());
    ASSERT_FALSE(night.isNull() || from.isNull());
    EXPECT_EQ(from->time(), QTime(8, 5));

    click(findWithText<QAbstractButton>(sheet, u"Save schedule"_qs));
    ASSERT_EQ(console.saves.size(), 1);
    const QList<ScheduleRule> &saved = console.saves[0].rules;
    ASSERT_EQ(saved.size(), 2);
    // Compared as a whole: the start time and the added day are the only differences from the rule
    // as loaded.
    EXPECT_EQ(saved[0], (ScheduleRule{u"r1"_qs, u"Night"_qs, u"08:05"_qs, u"06:30"_qs, {1, 2}, true}));
    // Bedtime was added as the third rule and moved up to second place when Nap was deleted.
    EXPECT_EQ(saved[1].name, u"Bedtime"_qs);
}

TEST(DeviceScreens, ReturnOnTheCodeStepAddsOnlyAFullCode)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    QWidget presenter;
    showOffscreen(presenter, {800, 600});
    auto *sheet = new AddDeviceSheet(console, &presenter);
    sheet->open();
    sheet->model().choosePairing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->findChildren<QLineEdit *>().isEmpty(); }, waitMs));
    QLineEdit *code = sheet->findChildren<QLineEdit *>().constFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return code->isVisible(); }, waitMs));
    // One character short of a full code: Return must do nothing here, and the "3" typed next
    // completes CM-123, which the same key then sends.
    QTest::keyClicks(code, u"CM-12"_qs);
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_TRUE(console.calls.isEmpty());
    QTest::keyClicks(code, u"3"_qs);
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(console.calls, QStringList{u"pair:CM-123:"_qs});
}

// Tells two failures apart: a new PIN refused by the sheet's own checks leaves the fields as
// typed, while one refused after it was sent empties them.
TEST(DeviceScreens, ThePinSheetKeepsWhatFailedTheChecksAndForgetsWhatWasSent)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    QWidget presenter;
    showOffscreen(presenter, {800, 600});
    auto *sheet = new UserPinSheet(console, std::nullopt, false, &presenter);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->mainButton()->isEnabled(); }, waitMs));
    typeInto(sheet, 0, u"1111"_qs);
    // Four characters, so the length is right, and the same in both fields, so they match: only
    // the letter can be what fails the check.
    typeInto(sheet, 1, u"12a4"_qs);
    typeInto(sheet, 2, u"12a4"_qs);
    click(sheet->mainButton());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findWithText<QLabel>(sheet, u"The PIN must be 4 to 6 digits."_qs) != nullptr; }, waitMs));
    EXPECT_EQ(shownFields(sheet).constFirst()->text(), u"1111"_qs);

    // Set only now because the first attempt never got as far as the console, as the single save
    // recorded below confirms.
    console.failure = APIError{403, u"PIN_INCORRECT"_qs, u"x"_qs};
    const QList<QLineEdit *> fields = shownFields(sheet);
    // setText replaces the "12a4" still standing there; typed keys would be added to it.
    fields[1]->setText(u"4321"_qs);
    fields[2]->setText(u"4321"_qs);
    click(sheet->mainButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return findWithText<QLabel>(sheet, u"Incorrect PIN."_qs) != nullptr; }, waitMs));
    EXPECT_EQ(console.calls, QStringList{u"save:1111:4321"_qs});
    for (const QLineEdit *field : sheet->findChildren<QLineEdit *>())
        EXPECT_TRUE(field->text().isEmpty());
}

// Signing out another session is tried without a password first; when the service asks for one,
// the sheet prompts for it, repeats the request and loads the list again.
TEST(DeviceScreens, TheSessionsSheetAsksForThePasswordWhenTheServiceWantsIt)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    SignedInSession current;
    current.id = u"s_me"_qs;
    current.isCurrent = true;
    SignedInSession phone;
    phone.id = u"s_phone"_qs;
    phone.deviceName = u"Mom's phone"_qs;
    console.sessions = {current, phone};
    QWidget presenter;
    showOffscreen(presenter, {800, 600});
    auto *sheet = new SignedInDevicesSheet(console, &presenter);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(sheet, u"Sign out"_qs) != nullptr; }, waitMs));
    // Close, the other session's button and sign-out of all others: none for this one.
    const QList<QAbstractButton *> buttons = sheet->findChildren<QAbstractButton *>();
    EXPECT_EQ(
        std::count_if(buttons.cbegin(), buttons.cend(), [sheet](QAbstractButton *b) { return b->isVisibleTo(sheet); }),
        3);

    // One failure for one attempt: the first revoke is refused, and the repeated one with the
    // password goes through.
    console.revokeFailures = {APIError{403, u"REAUTH_REQUIRED"_qs, u"x"_qs}};
    click(shownButton(sheet, u"Sign out"_qs));
    ConfirmationDialog *confirm = sheet->findChild<ConfirmationDialog *>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), u"Sign out Mom's phone?"_qs);
    // Searched inside the dialog, because the session's row in the sheet behind it has a button
    // with the same text.
    click(findWithText<QAbstractButton>(confirm, u"Sign out"_qs));

    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<TextPrompt *>() != nullptr; }, waitMs));
    TextPrompt *prompt = sheet->findChild<TextPrompt *>();
    EXPECT_EQ(prompt->windowTitle(), u"Confirm it's you"_qs);
    EXPECT_FALSE(prompt->field()->placeholderText().isEmpty());
    prompt->field()->setText(u"secret"_qs);
    prompt->accept();
    // The password is gone from the field as soon as the prompt is accepted, yet it still reaches
    // the revoke call below, so it was taken out before the field was cleared.
    EXPECT_TRUE(prompt->field()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.calls.contains(u"revoke:s_phone:secret"_qs); }, waitMs));
    EXPECT_EQ(console.calls.first(), u"sessions"_qs);
    // The "-" marks the attempt made without a password.
    EXPECT_EQ(console.calls.mid(1, 2), (QStringList{u"revoke:s_phone:-"_qs, u"revoke:s_phone:secret"_qs}));
    // The second load follows the successful sign-out, so the list no longer rests on what was
    // read before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.calls.count(u"sessions"_qs) == 2; }, waitMs));
}

TEST(DeviceScreens, TheLocalAppPickerOpensAfterAVerifiedPinAndClosesWhenDone)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});

    click(findWithText<QAbstractButton>(home.sidebar(), u"Manage limited apps"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<UserPinSheet *>(home.sheet()); }, waitMs));
    auto *pin = qobject_cast<UserPinSheet *>(home.sheet());
    // Lending uses the same type of sheet, so the missing lending text shows that it was opened
    // for another purpose.
    EXPECT_EQ(findWithText<QLabel>(pin, u"Enter the parent PIN to lend this computer."_qs), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->mainButton()->isEnabled(); }, waitMs));
    typeInto(pin, 0, u"1234"_qs);
    click(pin->mainButton());

    // Both conditions are needed: the flow can already name the picker while its dialog is not
    // there yet, and the checks below use the dialog.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return home.flows().shown() == HomeFlows::Sheet::localAppPicker && home.sheet(); }, waitMs));
    // A sheet of its window at its usual size, which the person cannot change:
    // tall enough for several app rows under the suggestions, and no taller
    // than the window at its least size (900×650).
    EXPECT_EQ(home.sheet()->size(), QSize(520, 640));
    // Equal least and greatest sizes are what make the size fixed.
    EXPECT_EQ(home.sheet()->minimumSize(), home.sheet()->maximumSize());
    EXPECT_EQ(home.sheet()->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint),
              Qt::WindowFlags());
    click(findWithText<QAbstractButton>(home.sheet(), u"Back"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.flows().shown() == HomeFlows::Sheet::none; }, waitMs));
    // Checked without a further wait: once the flow reports no sheet, the home must not hand out
    // the closed dialog any more.
    EXPECT_EQ(home.sheet(), nullptr);
}
