/*
 * Drives the models behind the parent's home screen through a fake console and a fake app, without
 * any widgets. Each test sets plain fields on the fake console, calls a model and reads back
 * either the model's answer or what the fakes recorded. The sheet flow is a small state machine: a
 * choice or a verified PIN is only noted while a sheet is up, and `dismissed()` decides what
 * follows. The history tests compare texts and icons first, then watch the list model's signals to
 * see which rows it touches.
 */
#include "consolefakes.h"

#include "ParentViews/devicedetailmodel.h"
#include "ParentViews/historymodel.h"
#include "ParentViews/historyrowmodel.h"
#include "ParentViews/homeflows.h"
#include "ParentViews/parenthomemodel.h"
#include "ParentViews/requestsmodel.h"

#include "UI/brand.h"
#include "support/scopedguards.h"
#include "texts/vietlabels.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using Sheet = HomeFlows::Sheet;

namespace {

// GoogleTest builds a new fixture for each test, so nothing set on the fakes carries over. The
// language is declared first, which puts English in force before the fakes are constructed and
// restores the environment after they are gone. The expected texts below are English and depend on
// it.
struct Home : ::testing::Test
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
};

} // namespace

TEST_F(Home, HeaderAndRowStatus)
{
    ParentHomeModel model(console, app);
    EXPECT_EQ(model.familyTitle(), u"Family"_qs);
    EXPECT_EQ(model.parentLine(), std::nullopt);
    // The model already exists when these fields change, so the getters have to follow the
    // console; a title copied in the constructor would still read "Family". The parent line has no
    // such fallback and stays empty until there is a name.
    console.family = u"Nguyen"_qs;
    console.parentName = u"Mom"_qs;
    EXPECT_EQ(model.familyTitle(), u"Nguyen"_qs);
    EXPECT_EQ(model.parentLine(), u"Mom"_qs);

    FamilyDevice offline = sampleDevice(u"d1"_qs, u"Laptop"_qs, false, u"LOCKED"_qs);
    // 300 seconds are shown as 5 min. The device is also LOCKED, yet the row does not say
    // "Limited": being offline outranks the last state.
    offline.lastSeenSecondsAgo = 300;
    EXPECT_EQ(ParentHomeModel::shortStatus(offline), u"Offline • 5 min ago"_qs);
    struct Case
    {
        std::optional<QString> state;
        QString text;
    };
    // States are matched by exact spelling. Lower-case "locked" ends up as "Status unknown", just
    // like a device that reports no state at all.
    for (const Case &c : {Case{u"LOCKED"_qs, u"Limited"_qs}, Case{u"TEMP_ALLOWED"_qs, u"Extra time"_qs},
                          Case{u"PAUSED"_qs, u"Limits off"_qs}, Case{u"UNLOCKED"_qs, u"Not limited"_qs},
                          Case{u"locked"_qs, u"Status unknown"_qs}, Case{std::nullopt, u"Status unknown"_qs}})
        EXPECT_EQ(ParentHomeModel::shortStatus(sampleDevice(u"d"_qs, u"n"_qs, true, c.state)), c.text);
    // The row says what the device's own screen says, limits turned off included.
    FamilyDevice off = sampleDevice(u"d"_qs, u"n"_qs, true, u"LOCKED"_qs);
    // With the limit on, LOCKED reads "Limited" in the table above; switching it off outranks the
    // state and gives "Not limited". Comparing with the detail model keeps the two wordings from
    // drifting apart.
    off.limitEnabled = false;
    EXPECT_EQ(ParentHomeModel::shortStatus(off), DeviceDetailModel::stateTitle(off));
    EXPECT_EQ(ParentHomeModel::shortStatus(off), u"Not limited"_qs);

    EXPECT_EQ(model.liveText(), u"Reconnecting..."_qs);
    console.link = RealtimeClient::Status::connected;
    EXPECT_TRUE(model.live());
    EXPECT_EQ(model.liveText(), u"Live updates on"_qs);
}

TEST_F(Home, SelectionStartsOnTheFirstDeviceAndSurvivesRebuilds)
{
    ParentHomeModel model(console, app);
    EXPECT_EQ(model.selection(), std::nullopt);

    // The first devices arrive after the view appeared with none.
    console.setDevices({sampleDevice(u"a"_qs, u"A"_qs), sampleDevice(u"b"_qs, u"B"_qs)});
    // Nobody called `select()`: with nothing chosen yet, the model takes the first entry of the
    // first list that has one.
    EXPECT_EQ(model.selection(), ParentSection::device(u"a"_qs));
    EXPECT_EQ(model.selectedDevice()->name, u"A"_qs);

    // A vanished device keeps its selection and shows no detail ...
    model.select(ParentSection::device(u"b"_qs));
    console.setDevices({sampleDevice(u"a"_qs, u"A"_qs)});
    EXPECT_EQ(model.selection(), ParentSection::device(u"b"_qs));
    // The selection is an id, not a copy of the record or a row number. The device is looked up in
    // the current list, so "b" finds nothing here and finds the record named "B2" once the list
    // has it again.
    EXPECT_EQ(model.selectedDevice(), std::nullopt);
    // ... until it comes back, with its newer record.
    console.setDevices({sampleDevice(u"a"_qs, u"A"_qs), sampleDevice(u"b"_qs, u"B2"_qs)});
    EXPECT_EQ(model.selectedDevice()->name, u"B2"_qs);

    // The history stays chosen while the list changes.
    model.select(ParentSection::history());
    // Neither "a" nor "b" is left, but a selection exists, so the rule of picking the first device
    // does not apply and "c" is not chosen.
    console.setDevices({sampleDevice(u"c"_qs, u"C"_qs)});
    EXPECT_EQ(model.selection(), ParentSection::history());
    EXPECT_EQ(model.selectedDevice(), std::nullopt);
}

TEST_F(Home, SettingsRows)
{
    ParentHomeModel model(console, app);
    EXPECT_FALSE(model.rememberSession());
    model.setRememberSession(true);
    EXPECT_TRUE(console.remember);
    EXPECT_TRUE(model.rememberSession());

    const auto options = model.languageOptions();
    // Stops the test on a wrong size, because the next lines index into the list.
    ASSERT_EQ(options.size(), 11);
    EXPECT_EQ(options.first(), std::pair(u"system"_qs, u"System default"_qs));
    EXPECT_EQ(options[1].first, u"vi"_qs);
    model.chooseLanguage(u"fr"_qs);
    // Choosing the language that is already chosen does nothing: two calls, one recorded entry.
    // The exact comparison also shows that changing the remember setting made no call on the app.
    model.chooseLanguage(u"fr"_qs);
    EXPECT_EQ(app.calls, QStringList{u"language:fr"_qs});

    console.bannerText = u"Saved"_qs;
    model.closeBanner();
    EXPECT_EQ(console.bannerText, std::nullopt);
    model.signOut();
    EXPECT_EQ(app.calls.last(), u"logout"_qs);
}

TEST_F(Home, LendingRunsAddDeviceThenPinThenLending)
{
    HomeFlows flows(console, app);

    // Cancelled add-device sheet: no PIN sheet follows.
    flows.open(Sheet::addDevice);
    // `dismissed()` reports that the sheet is gone. Without a choice made before it, the flow ends
    // there.
    flows.dismissed();
    EXPECT_EQ(flows.shown(), Sheet::none);

    flows.open(Sheet::addDevice);
    flows.chooseThisDevice();
    // The choice is only noted while the add-device sheet is still up. The PIN sheet opens from
    // `dismissed()`, so one sheet has left before the next one appears.
    EXPECT_TRUE(flows.lendRequested());
    flows.dismissed();
    EXPECT_EQ(flows.shown(), Sheet::lendPin);
    // Closed without a PIN: nothing more, and the next press starts over.
    flows.dismissed();
    EXPECT_EQ(flows.shown(), Sheet::none);
    EXPECT_FALSE(app.calls.contains(u"addThisDevice"_qs));

    // The whole path has to be walked again, since the abandoned run left nothing behind. That is
    // also why the count of 1 below can only come from this run: choice, dismissal, PIN,
    // dismissal, then the call.
    flows.open(Sheet::addDevice);
    flows.chooseThisDevice();
    flows.dismissed();
    flows.pinVerified();
    flows.dismissed();
    EXPECT_EQ(app.calls.count(u"addThisDevice"_qs), 1);
    EXPECT_EQ(console.bannerText, std::nullopt);

    // A failed enrolment shows its description in the message bar.
    app.lendError = APIError{409, u"DEVICE_IN_OTHER_FAMILY"_qs, u"conflict"_qs};
    flows.open(Sheet::addDevice);
    flows.chooseThisDevice();
    flows.dismissed();
    flows.pinVerified();
    flows.dismissed();
    // The attempt is counted even though it fails, so the error is the answer to a real call and
    // not a check made beforehand. The successful run above left the message bar empty.
    EXPECT_EQ(app.calls.count(u"addThisDevice"_qs), 2);
    EXPECT_EQ(console.bannerText, APIError(*app.lendError).errorDescription());
}

TEST_F(Home, ThisComputersAppsNeedAVerifiedPinWhileSignedIn)
{
    HomeFlows flows(console, app);
    struct Case
    {
        bool verified, signedIn;
        Sheet next;
    };
    // Both conditions must hold when the PIN sheet is dismissed. A verified PIN without a sign-in
    // and a sign-in without a verified PIN each end with no sheet.
    for (const Case &c :
         {Case{true, true, Sheet::localAppPicker}, Case{false, true, Sheet::none}, Case{true, false, Sheet::none}}) {
        console.isSignedIn = c.signedIn;
        flows.open(Sheet::localAppPin);
        if (c.verified)
            flows.pinVerified();
        flows.dismissed();
        EXPECT_EQ(flows.shown(), c.next);
        // The first case leaves the app picker up; closing it lets the next case start from no
        // sheet.
        if (flows.shown() != Sheet::none)
            flows.dismissed();
    }
    // A verification allows one continuation only.
    console.isSignedIn = true;
    flows.open(Sheet::localAppPin);
    flows.pinVerified();
    flows.dismissed();
    // The first dismissal turned the PIN sheet into the picker and used up the verification; this
    // one closes the picker. The reopened PIN sheet is then dismissed unverified and must lead
    // nowhere.
    flows.dismissed();
    flows.open(Sheet::localAppPin);
    flows.dismissed();
    EXPECT_EQ(flows.shown(), Sheet::none);
}

TEST(Requests, GiveAmountsLeaveOutTheOneAskedFor)
{
    struct Case
    {
        qint64 asked;
        QList<qint64> gives;
    };
    // The offered amounts are 15, 30 and 60 minus the one asked for. 45 is not among them, so all
    // three remain.
    for (const Case &c : {Case{15, {30, 60}}, Case{30, {15, 60}}, Case{60, {15, 30}}, Case{45, {15, 30, 60}}})
        EXPECT_EQ(RequestsModel::giveAmounts(c.asked), c.gives) << c.asked;
}

TEST(Requests, ARequestIsAnsweredOnceWhileItsAnswerIsInFlight)
{
    FakeConsole console;
    RequestsModel model(console);
    const ExtraTimeRequest first{u"r1"_qs, u"d1"_qs, u"Laptop"_qs, 15};
    const ExtraTimeRequest second{u"r2"_qs, u"d2"_qs, u"Tablet"_qs, 30};
    // While the hold is on, the fake records an answer but does not complete it. That keeps "r1"
    // in flight across the calls below.
    console.hold.held = true;

    model.answer(first, true, std::nullopt);
    EXPECT_TRUE(model.answering(u"r1"_qs));
    // A double click, or a decline on top of the approval, sends nothing.
    model.answer(first, true, std::nullopt);
    model.answer(first, false, std::nullopt);
    // Another request is answered independently.
    model.answer(second, true, 60);
    // Four calls were made and two went out: the approval of "r1" and the answer to "r2". The
    // block is kept per request id, so one pending answer does not stop the others. An approval
    // without minutes is passed on without minutes.
    ASSERT_EQ(console.answers.size(), 2);
    EXPECT_TRUE(console.answers[0].approve);
    EXPECT_EQ(console.answers[0].minutes, std::nullopt);
    EXPECT_EQ(console.answers[1].minutes, 60);

    console.hold.release();
    EXPECT_FALSE(model.answering(u"r1"_qs));
    // The finished answer frees the id, so the same request can be answered again and a third
    // entry is recorded.
    model.answer(first, false, std::nullopt);
    EXPECT_EQ(console.answers.size(), 3);
}

TEST(History, RowsFormatInAFixedZone)
{
    ScopedLangEnvironment language{u"en"_qs};
    CommandHistoryItem item{u"c1"_qs, u"GRANT_EXTRA_TIME"_qs, u"APPLIED"_qs, u"d1"_qs, std::nullopt, std::nullopt};
    // The zone and the locale are passed in, so the expected texts do not depend on the settings
    // of the machine running the test.
    const QTimeZone saigon(QByteArrayLiteral("Asia/Ho_Chi_Minh"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The item has no creation time yet, and that gives no text at all rather than an empty one.
    EXPECT_EQ(HistoryRowModel::timeText(item, english, saigon), std::nullopt);

    // 2026-03-05 14:07 UTC is 21:07 in Saigon.
    item.createdAt = Date::fromEpoch(1772719620);
    EXPECT_EQ(HistoryRowModel::timeText(item, english, saigon), u"5 Mar 9:07 PM"_qs);
    // Same instant and zone, but the locale decides the month's form and the clock: 9:07 PM in US
    // English is 21:07 in Vietnamese.
    EXPECT_EQ(HistoryRowModel::timeText(item, QLocale(QLocale::Vietnamese, QLocale::Vietnam), saigon),
              u"5 thg 3 21:07"_qs);

    EXPECT_EQ(HistoryRowModel::title(item, u"Laptop"_qs), VietLabels::command(item.type) + u" • Laptop"_qs);
    // Without a device name the separator is left out too.
    EXPECT_EQ(HistoryRowModel::title(item, std::nullopt), VietLabels::command(item.type));
    struct Case
    {
        QString state;
        QString symbol;
        QColor color;
    };
    // Only the exact words APPLIED and FAILED have an icon of their own. Everything else, a
    // lower-case "applied" included, gets the muted clock of a waiting command.
    for (const Case &c : {Case{u"APPLIED"_qs, u"checkmark.circle.fill"_qs, Brand::green},
                          Case{u"FAILED"_qs, u"exclamationmark.circle.fill"_qs, Brand::coral},
                          Case{u"QUEUED"_qs, u"clock"_qs, Brand::muted}, Case{u"applied"_qs, u"clock"_qs, Brand::muted},
                          Case{u"WHATEVER"_qs, u"clock"_qs, Brand::muted}})
        EXPECT_EQ(HistoryRowModel::icon(c.state), (HistoryRowModel::Icon{c.symbol, c.color})) << c.state.toStdString();
    // A state without a known label is shown as it came.
    item.state = u"WHATEVER"_qs;
    EXPECT_EQ(HistoryRowModel::stateLabel(item), u"WHATEVER"_qs);
}

TEST(History, TheModelChangesOnlyTheRowsWhoseEntryChanged)
{
    ScopedLangEnvironment language{u"en"_qs};
    CommandHistoryItem lock{u"c1"_qs, u"LOCK_APP"_qs, u"FAILED"_qs, u"d1"_qs, std::nullopt, std::nullopt};
    const CommandHistoryItem grant{u"c2"_qs, u"GRANT_EXTRA_TIME"_qs, u"APPLIED"_qs,
                                   u"d2"_qs, std::nullopt,           Date::fromEpoch(1772719620)};
    HistoryModel model;
    // Both spies are attached before the first fill, so their counts cover it as well. The reset
    // count of 0 at the end therefore means that even the first entries arrive as inserted rows.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setEntries({{lock, u"Laptop"_qs}, {grant, std::nullopt}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0).data().toString(), HistoryRowModel::title(lock, u"Laptop"_qs));
    EXPECT_EQ(model.index(0).data(HistoryModel::stateRole).toString(), HistoryRowModel::stateLabel(lock));
    EXPECT_EQ(model.index(0).data(HistoryModel::symbolRole).toString(), u"exclamationmark.circle.fill"_qs);
    EXPECT_EQ(model.index(0).data(HistoryModel::colorRole).value<QColor>(), Brand::coral);
    // The entry has no creation time, so the role returns an invalid variant, which a view can
    // tell from an empty text.
    EXPECT_FALSE(model.index(0).data(HistoryModel::timeRole).isValid());
    EXPECT_EQ(model.index(1).data().toString(), HistoryRowModel::title(grant, std::nullopt));
    EXPECT_EQ(model.index(1).data(HistoryModel::timeRole).toString(), *HistoryRowModel::timeText(grant));

    // One entry changed: only its row says so.
    lock.state = u"APPLIED"_qs;
    model.setEntries({{lock, u"Laptop"_qs}, {grant, std::nullopt}});
    // The count of 1 also shows that the first fill sent no `dataChanged`, as inserting rows is a
    // different signal.
    ASSERT_EQ(changes.count(), 1);
    // The signal's first two arguments are the top left and bottom right of the changed range.
    // Both being row 0 means that the untouched second row was not announced.
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 0);
    EXPECT_EQ(model.index(0).data(HistoryModel::symbolRole).toString(), u"checkmark.circle.fill"_qs);
    // Setting equal entries again is silent.
    model.setEntries({{lock, u"Laptop"_qs}, {grant, std::nullopt}});
    EXPECT_EQ(changes.count(), 1);

    // An entry gone: the others keep their rows, and nothing is reset.
    model.setEntries({{grant, std::nullopt}});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data().toString(), HistoryRowModel::title(grant, std::nullopt));
    // The second entry moved from row 1 to row 0 without a change signal. Entries are matched by
    // identity, not position; comparing row by row would have reported row 0 as changed.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}
