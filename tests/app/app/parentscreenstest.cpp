/*
 * Drives the parent's widgets offscreen with simulated keys and clicks, then reads back their
 * texts, geometry, selection and the calls that reached the console or the application. Many tests
 * put fakes under the view, where `hold` keeps an answer pending until it is released; one runs
 * the real controller through its adapter against the harness's fake service; others draw whole
 * windows from the snapshot stage. Each test fixes the language first, because texts are compared
 * literally. Fakes are declared before the views that refer to them and so outlive them, and
 * deferred layout, deletion and closing must be let run before they are checked.
 */
#include "app/screens/parentviews/consolefakes.h"
#include "app/screens/parentviews/screentesting.h"

#include "App/parentconsoleadapter.h"
#include "Desktop/parentsnapshots.h"
#include "ParentViews/loginview.h"
#include "ParentViews/parenthomeview.h"
#include "ParentViews/parentscreens.h"
#include "ParentViews/requestsview.h"
#include "ParentViews/sidebarcolumn.h"
#include "ParentViews/sidebarmodel.h"
#include "Ports/parentconsole.h"

#include "Desktop/rootview.h"
#include "Platform/fake/virtualtime.h"
#include "UI/actionbutton.h"
#include "UI/bigbutton.h"
#include "UI/card.h"
#include "UI/confirmation.h"
#include "app/agent/parent/parentharness.h"
#include "support/eventloop.h"
#include "support/scopedguards.h"
#include "texts/mactext.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ScreenTesting;

TEST(ParentScreens, SignInReachesTheConsoleOnce)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    FakeApp app;
    LoginView view(console, app, time);
    showOffscreen(view, {900, 650});

    EXPECT_FALSE(view.signInButton()->isEnabled());
    QTest::keyClicks(view.emailField(), u" mom@example.com"_qs);
    QTest::keyClicks(view.passwordField(), u"pw"_qs);
    ASSERT_TRUE(view.signInButton()->isEnabled());

    // With the answer held, the first login is still under way when the second click lands, which
    // is the moment a duplicate could slip through.
    console.hold.held = true;
    QTest::mouseClick(view.signInButton(), Qt::LeftButton);
    QTest::mouseClick(view.signInButton(), Qt::LeftButton);
    ASSERT_EQ(console.logins.size(), 1);
    // The view hands over the address as typed, leading space included, so any trimming is left to
    // what lies behind the console.
    EXPECT_EQ(console.logins[0], (QStringList{u" mom@example.com"_qs, u"pw"_qs}));
    EXPECT_FALSE(view.emailField()->isEnabled());
    console.hold.release();
    EXPECT_TRUE(view.emailField()->isEnabled());

    // The error line keeps its room by the fields: a message moves nothing.
    const auto place = [&view] {
        // A new text only schedules a layout pass. Without running it first, the old position
        // would be read and a shift would go unnoticed.
        drainEvents();
        return view.signInButton()->mapTo(&view, QPoint());
    };
    const QPoint before = place();
    EXPECT_TRUE(view.bannerLabel()->text().isEmpty());
    console.setBanner(u"Wrong password"_qs);
    EXPECT_EQ(view.bannerLabel()->text(), u"Wrong password"_qs);
    EXPECT_EQ(place(), before);
}

TEST(ParentScreens, TheRegistrationSheetOpensFromTheFormAndReportsItsClosing)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    FakeApp app;
    LoginView view(console, app, time);
    showOffscreen(view, {900, 650});
    // Typed before the sheet opens, so that the last check can tell whether the form behind it was
    // left alone.
    QTest::keyClicks(view.emailField(), u"typed@x.io"_qs);

    QTest::mouseClick(findWithText<QAbstractButton>(&view, u"No account? Create one"_qs), Qt::LeftButton);
    RegisterSheet *sheet = view.registerSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // Return presses "Sign up": the first failing check shows, in room kept
    // for it: the sheet neither grows nor moves its fields and buttons.
    drainEvents();
    // The baseline is taken after the drain, when the first layout has settled; otherwise that
    // layout itself could look like movement.
    const QSize size = sheet->size();
    const QPoint submit = sheet->submitButton()->mapTo(sheet, QPoint());
    // The key goes to the sheet, not to a button, so this also checks that Return finds the submit
    // button. All fields are empty, and the family name is the first to be complained about.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(sheet->errorLabel()->text(), u"Please enter a family name."_qs);
    drainEvents();
    EXPECT_EQ(sheet->size(), size);
    EXPECT_EQ(sheet->submitButton()->mapTo(sheet, QPoint()), submit);

    sheet->reject();
    // The flag drops once the sheet has finished closing.
    EXPECT_TRUE(view.model().showRegister());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().showRegister(); }, waitMs));
    EXPECT_EQ(view.emailField()->text(), u"typed@x.io"_qs);
}

TEST(ParentScreens, TheSplitViewKeepsItsSidebarBetweenItsLimits)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    FakeApp app;
    console.deviceList = {sampleDevice(u"a"_qs, u"Laptop"_qs)};
    for (const int width : {900, 1100, 1440}) {
        // A new view for each width, so no divider position carries over from the width before.
        ParentHomeView view(console, app);
        showOffscreen(view, {width, 700});
        QCoreApplication::processEvents();
        const int sidebar = view.sidebar()->width();
        EXPECT_GE(sidebar, ParentHomeView::sidebarMinimum) << width;
        EXPECT_LE(sidebar, ParentHomeView::sidebarMaximum) << width;
        // The detail takes what the sidebar leaves, with 20 pixels to spare: at 1440 it must be
        // wider than 1420 less the sidebar's maximum.
        EXPECT_GT(view.detail()->width(), width - ParentHomeView::sidebarMaximum - 20) << width;
    }
}

TEST(ParentScreens, ArrowKeysMoveTheSelectionAndTheDetailFollowsInPlace)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    console.deviceList = {sampleDevice(u"a"_qs, u"Laptop"_qs), sampleDevice(u"b"_qs, u"Tablet"_qs)};
    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});
    home.list()->setFocus();
    // The first device is selected without any input, so the steps below start from a known row.
    ASSERT_EQ(home.model().selection(), ParentSection::device(u"a"_qs));
    // A QPointer turns null when its widget is deleted, which lets the test tell a destroyed
    // screen from one that is merely hidden.
    QPointer<QWidget> firstDetail = home.detail();

    // Down goes to the second device, then past the family's title to the requests.
    const std::pair<Qt::Key, ParentSection> steps[] = {
        {Qt::Key_Down, ParentSection::device(u"b"_qs)},
        {Qt::Key_Down, ParentSection::requests()},
        {Qt::Key_Up, ParentSection::device(u"b"_qs)},
    };
    for (const auto &[key, section] : steps) {
        QTest::keyClick(home.list(), key);
        EXPECT_EQ(home.model().selection(), section);
        // The model's selection and the list's current row are separate state. They must agree
        // after each key, and the row is looked up because the title between the sections takes a
        // row too.
        EXPECT_EQ(home.list()->currentIndex().row(), home.sidebarModel().row(section));
    }
    // The first device's screen was destroyed on the way, not kept behind the others.
    EXPECT_TRUE(firstDetail.isNull());
    // The last step went back to the second device, so this is the screen that has to survive the
    // rename.
    QPointer<QWidget> detail = home.detail();
    // A changed copy goes back through setDevices. The id stays "b" and only the name differs, so
    // this must count as the same device.
    auto renamed = console.deviceList;
    renamed[1].name = u"Lan's tablet"_qs;
    console.setDevices(renamed);
    // The same device keeps its screen; the list row shows the new name in place.
    EXPECT_EQ(home.detail(), detail.data());
    EXPECT_EQ(home.sidebarModel().index(home.sidebarModel().row(ParentSection::device(u"b"_qs))).data().toString(),
              u"Lan's tablet"_qs);
    EXPECT_EQ(home.list()->currentIndex().row(), home.sidebarModel().row(ParentSection::device(u"b"_qs)));
}

TEST(ParentScreens, TheSnapshotJobDrawsTheRealParentScreens)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    QTemporaryDir dir;
    QList<AppRoute::Screen> others;
    const QStringList files = ParentSnapshots::render(dir.path(), time,
                                                      {[&others](AppRoute::Screen screen) {
                                                           // Records each screen asked of this factory, in
                                                           // order; the label only gives the job something to
                                                           // draw.
                                                           others.append(screen);
                                                           return new QLabel(u"other"_qs);
                                                       },
                                                       {},
                                                       {}});
    // Every shot but those of the gate, which the other screens do not offer.
    const auto gates = std::count_if(UiSnapshots::shots().cbegin(), UiSnapshots::shots().cend(),
                                     [](const UiSnapshots::Shot &shot) { return shot.sheet.startsWith(u"gate"); });
    ASSERT_EQ(files.size(), UiSnapshots::shots().size() - gates);
    // The onboarding and pairing pictures come from the other screens, and
    // the pairing screen under each gate.
    QList<AppRoute::Screen> expected{AppRoute::Screen::welcome};
    // One pairing screen for its own picture and one under each gate: with two gate shots the list
    // would be welcome followed by three times pairing.
    expected.insert(1, gates + 1, AppRoute::Screen::pairing);
    EXPECT_EQ(others, expected);
    // The sign-in, parent and sheet pictures are far from blank: their screens drew.
    for (const QString &file : files) {
        // These pictures show the plain label from the factory above, so their colours say nothing
        // about the parent screens.
        if (file.contains(u"onboarding") || file.contains(u"pairing"))
            continue;
        const QImage image(file);
        QSet<QRgb> colours;
        // Every fourth pixel both ways, a sixteenth of the picture, is enough to tell a drawn
        // screen from a blank one. A file that fails to load has no height, leaves the set empty
        // and fails the check as well.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << file.toStdString();
    }
}

// On a large window the detail pages keep their cards to a width that reads
// well, centred, instead of stretching them across the screen.
TEST(ParentScreens, CardsKeepAReadableWidthOnALargeWindow)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    const ParentSnapshots::Stage stage(time, {[](AppRoute::Screen) { return new QLabel(u"other"_qs); }, {}, {}});
    // Counts the pages that were really checked. Without it, a visit that matched no page would
    // pass with nothing tested.
    int pages = 0;
    UiSnapshots::visit(stage.factories(), u"en"_qs, stage.staging(), QSize(1440, 900),
                       [&pages](const UiSnapshots::Shot &shot, RootView &view, QWidget &pictured) {
                           auto *home = qobject_cast<ParentHomeView *>(view.content());
                           // Only pictures of the window itself showing the home view count; where
                           // something else is pictured, such as a sheet, the column is not the
                           // subject.
                           if (!home || &pictured != &view)
                               return;
                           ++pages;
                           const QRect column = home->detail()->rect();
                           for (const Card *card : home->detail()->findChildren<Card *>()) {
                               // A hidden card may never have been laid out, so its geometry would
                               // mean nothing.
                               if (!card->isVisibleTo(home->detail()))
                                   continue;
                               // Card and column are both measured in the detail's coordinates. In
                               // a column 1200 wide, a centred card of 800 starts at 200 and its
                               // right() is 999; the column's right() is 1199, so both margins are
                               // 200. The tolerance of 24 allows for a slightly uneven column.
                               const QRect box(card->mapTo(home->detail(), QPoint()), card->size());
                               EXPECT_LE(box.width(), pageMaximumWidth) << qPrintable(shot.name);
                               // As far from either side of the column.
                               EXPECT_NEAR(box.left() - column.left(), column.right() - box.right(), 24)
                                   << qPrintable(shot.name);
                           }
                       });
    EXPECT_GE(pages, 5);
}

// However short the window, the sidebar shows every navigation row whole;
// the settings under them scroll when they have no room.
TEST(ParentScreens, TheSidebarKeepsItsNavigationRowsInViewAndScrollsTheSettings)
{
    ScopedLangEnvironment language{u"pl"_qs};
    Platform::VirtualTime time;
    const ParentSnapshots::Stage stage(time, {[](AppRoute::Screen) { return new QLabel(u"other"_qs); }, {}, {}});
    // A lambda can capture a case, where clang 14 cannot capture a structured binding.
    struct Case
    {
        QSize size;
        bool scrolls;
    };
    // The same shots at two sizes: in the smallest window the settings must scroll, at 1440 by 900
    // they must fit.
    for (const Case &c : {Case{RootView::smallest, true}, Case{QSize(1440, 900), false}}) {
        UiSnapshots::visit(stage.factories(), u"pl"_qs, stage.staging(), c.size,
                           [&](const UiSnapshots::Shot &shot, RootView &view, QWidget &) {
                               auto *home = qobject_cast<ParentHomeView *>(view.content());
                               // Shots that name a sheet are left out, so the sidebar is checked
                               // on the plain home view.
                               if (!home || shot.sheet != QString())
                                   return;
                               const QListView *list = home->list();
                               for (int row = 0; row < list->model()->rowCount(); ++row) {
                                   // visualRect is in viewport coordinates, so a row that is
                                   // scrolled away or cut off at an edge falls outside the
                                   // viewport's rectangle and fails.
                                   const QRect rect = list->visualRect(list->model()->index(row, 0));
                                   EXPECT_TRUE(list->viewport()->rect().contains(rect))
                                       << c.size.height() << " row " << row;
                               }
                               const auto *settings = home->sidebar()->findChild<SidebarColumn *>()->settingsArea();
                               // The visible scroll bar is the sign that the settings did not fit,
                               // and its absence that they did.
                               EXPECT_EQ(settings->verticalScrollBar()->isVisible(), c.scrolls) << c.size.height();
                           });
    }
}

// Takes one request all the way through the real controller: sign in, load the family, show the
// request, approve it twice in a row, reload and read the message. Only the service is faked.
TEST(ParentScreens, SignInListsTheFamilyAndAnswersARequestOnce)
{
    ScopedLangEnvironment language{u"en"_qs};
    ParentHarness harness;
    const QString requestsPath = u"api/v1/family/extra-time"_qs;
    const QString respondPath = u"api/v1/family/extra-time/respond"_qs;
    // The replies must be in place before the sign-in click, because signing in starts the loads
    // by itself.
    harness.service.reply("POST", u"api/v1/auth/login"_qs, 200,
                          ParentHarness::sessionReply(u"a1"_qs, u"r1"_qs, std::nullopt));
    harness.service.reply("GET", u"api/v1/family"_qs, 200, jsonObject(R"({"family":{"familyName":"Nguyen"}})"));
    harness.service.reply("GET", u"api/v1/devices"_qs, 200, jsonObject(R"({"devices":[
        {"device_id":"dev_a","device_name":"Bo's laptop","platform":"Windows"}]})"));
    harness.service.reply("GET", requestsPath, 200, jsonObject(R"({"requests":[
        {"requestId":"r1","deviceId":"dev_a","deviceName":"Bo's laptop","requestedMinutes":20}]})"));
    harness.service.reply("POST", respondPath, 200);
    ParentController &controller = harness.make();
    ParentConsoleAdapter console(controller);
    FakeApp app;

    LoginView login(console, app, harness.time);
    showOffscreen(login, {900, 650});
    QTest::keyClicks(login.emailField(), u"mom@example.com"_qs);
    QTest::keyClicks(login.passwordField(), u"pw"_qs);
    QTest::mouseClick(login.signInButton(), Qt::LeftButton);
    harness.waitForCount("GET", requestsPath, 1);
    // The count above only proves that the requests were asked for. The answers must also have
    // been taken in before the home view is built on them.
    harness.waitUntil([&] { return controller.signedIn() && !controller.loading(); }, "signed in");

    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});
    QCoreApplication::processEvents();
    const int row = home.sidebarModel().row(ParentSection::device(u"dev_a"_qs));
    EXPECT_EQ(home.sidebarModel().index(row).data().toString(), u"Bo's laptop"_qs);
    EXPECT_EQ(home.model().selection(), ParentSection::device(u"dev_a"_qs));
    EXPECT_EQ(home.list()->currentIndex().row(), row);

    home.model().select(ParentSection::requests());
    harness.waitUntil([&] { return qobject_cast<RequestsView *>(home.detail()) != nullptr; }, "requests shown");
    BigButton *approve = findWithText<BigButton>(home.detail(), u"Approve 20 min"_qs);
    ASSERT_NE(approve, nullptr);
    // Taken just before the click, so that the wait below is for the reload after the answer,
    // however many loads came earlier.
    const int loadsBefore = harness.service.count("GET", requestsPath);
    // From here on the service has no requests left. This is set before the click so that the
    // reload cannot fetch the old list again.
    harness.service.reply("GET", requestsPath, 200, jsonObject(R"({"requests":[]})"));
    QTest::mouseClick(approve, Qt::LeftButton);
    QTest::mouseClick(approve, Qt::LeftButton);

    harness.waitForCount("GET", requestsPath, loadsBefore + 1);
    harness.waitUntil([&] { return findShownWithText<QLabel>(home.detail(), u"No requests waiting."_qs) != nullptr; },
                      "list reloaded");
    // Counted only once the reloaded list is on show, which gives a second POST from the second
    // click time to turn up.
    EXPECT_EQ(harness.service.count("POST", respondPath), 1);
    // The body names the request and the decision but no minutes, since a plain approval grants
    // what was asked.
    EXPECT_EQ(harness.service.requests(respondPath).constFirst().json(),
              jsonObject(R"({"requestId":"r1","approve":true})"));
    EXPECT_EQ(home.messageLabel()->text(), u"Gave Bo's laptop 20 more min."_qs);
}

TEST(ParentScreens, RequestCardsFollowTheListAndOutliveTheClickThatAnswersThem)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    // The two amounts are chosen for the buttons: 15 is one of the fixed amounts to give, while 45
    // is none of them.
    console.requestList = {{u"r1"_qs, u"d1"_qs, u"Laptop"_qs, 15}, {u"r2"_qs, u"d2"_qs, u"Tablet"_qs, 45}};
    RequestsView view(console);
    showOffscreen(view, {800, 900});
    const QList<RequestCard *> cards = view.findChildren<RequestCard *>();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_NE(findShownWithText<QLabel>(cards[0], u"Laptop asked for 15 more min"_qs), nullptr);
    // Approving already gives 15 minutes here, so no second button offers the same. The request
    // for 45 matches none of 15, 30 and 60 and keeps all three.
    EXPECT_EQ(findShownWithText<BigButton>(cards[0], u"Give 15 min"_qs), nullptr);
    for (const char *give : {"Give 15 min", "Give 30 min", "Give 60 min"})
        EXPECT_NE(findShownWithText<BigButton>(cards[1], QString::fromUtf8(give)), nullptr) << give;
    EXPECT_EQ(findShownWithText<QLabel>(&view, u"No requests waiting."_qs), nullptr);

    // The answer is on its way: that card's buttons are inert, the other's
    // are not.
    console.hold.held = true;
    // Held by QPointer because the button dies with its card later in the test.
    const QPointer<BigButton> approve = findShownWithText<BigButton>(cards[0], u"Approve 15 min"_qs);
    ASSERT_FALSE(approve.isNull());
    // The second click comes while the first answer is held, and must not add another.
    click(approve);
    click(approve);
    ASSERT_EQ(console.answers.size(), 1);
    EXPECT_FALSE(approve->isEnabled());
    const QPointer<BigButton> approveTablet = findShownWithText<BigButton>(cards[1], u"Approve 45 min"_qs);
    ASSERT_FALSE(approveTablet.isNull());
    EXPECT_TRUE(approveTablet->isEnabled());

    // The reload drops the answered request: its card goes, the other card
    // stays as it was.
    const QPointer<RequestCard> answered = cards[0];
    // The request leaves the list before the answer is released, so a refresh set off by either
    // step already finds it gone.
    console.requestList.removeFirst();
    console.hold.release();
    Q_EMIT console.stateChanged();
    // The card is hidden at once but deleted only when events run, so the checks stand on either
    // side of the drain.
    EXPECT_FALSE(answered->isVisibleTo(&view));
    drainEvents();
    EXPECT_TRUE(answered.isNull());
    // Comparing pointers shows that the remaining card is the same object and was not rebuilt.
    EXPECT_EQ(view.findChildren<RequestCard *>(), QList<RequestCard *>{cards[1]});
    EXPECT_NE(findShownWithText<QLabel>(cards[1], u"Tablet asked for 45 more min"_qs), nullptr);
    EXPECT_EQ(findShownWithText<BigButton>(cards[1], u"Approve 45 min"_qs), approveTablet.data());

    // A reload that lands inside the click on an answer leaves the button
    // alive until the click is over; the list then says there is nothing.
    const QPointer<BigButton> decline = findShownWithText<BigButton>(cards[1], u"Decline"_qs);
    // Direct connections run in the order they were made, so this reload comes after the slots
    // connected earlier and still inside the button's own signal.
    QObject::connect(decline, &BigButton::clicked, &console, [&console] {
        console.requestList.clear();
        Q_EMIT console.stateChanged();
    });
    click(decline);
    ASSERT_EQ(console.answers.size(), 2);
    EXPECT_FALSE(console.answers[1].approve);
    // Deleting the card during the reload would have destroyed the button while it was still
    // emitting. It has to outlast the click and go with the drain below.
    EXPECT_FALSE(decline.isNull());
    EXPECT_NE(findShownWithText<QLabel>(&view, u"No requests waiting."_qs), nullptr);
    drainEvents();
    EXPECT_TRUE(decline.isNull());
    EXPECT_TRUE(view.findChildren<RequestCard *>().isEmpty());
}

// A screen reader hears of each sidebar row what the row draws beside its
// name (the online dot, the status, this computer's tag), and of the
// requests row what its badge counts.
TEST(ParentScreens, SidebarRowsTellAScreenReaderTheirState)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    console.thisComputer = u"c"_qs;
    console.setDevices({sampleDevice(u"a"_qs, u"Bo"_qs, true, u"LOCKED"_qs), sampleDevice(u"b"_qs, u"Ann"_qs, false),
                        sampleDevice(u"c"_qs, u"Desk"_qs, true, u"UNLOCKED"_qs)});
    console.requestList = {{u"r1"_qs, u"a"_qs, u"Bo"_qs, 15}, {u"r2"_qs, u"b"_qs, u"Ann"_qs, 30}};
    FakeApp app;
    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});
    drainEvents();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(home.list());
    // Cells are reached through the table interface, so without it there would be nothing to ask;
    // the list is treated as a table with the single column 0.
    ASSERT_TRUE(list && list->tableInterface());
    const auto heard = [&](const ParentSection &section) {
        QAccessibleInterface *cell = list->tableInterface()->cellAt(home.sidebarModel().row(section), 0);
        // Name and description are joined so that one comparison covers both. A missing cell gives
        // an empty string, which matches none of the expected texts.
        return cell ? cell->text(QAccessible::Name) + u" | "_qs + cell->text(QAccessible::Description) : QString();
    };
    // The status LOCKED is spoken as "Limited", not as the raw value.
    EXPECT_EQ(heard(ParentSection::device(u"a"_qs)), u"Bo | Online, Limited"_qs);
    // Only the start is fixed: what follows "Offline" is not this test's concern.
    EXPECT_TRUE(heard(ParentSection::device(u"b"_qs)).startsWith(u"Ann | Offline"_qs))
        << heard(ParentSection::device(u"b"_qs)).toStdString();
    // Checked from both ends: the online state comes first and this computer's tag last, while the
    // wording between them is left open.
    EXPECT_TRUE(heard(ParentSection::device(u"c"_qs)).startsWith(u"Desk | Online, "_qs));
    EXPECT_TRUE(heard(ParentSection::device(u"c"_qs)).endsWith(u", "_qs + MacText::t(u"device.this_tag"_qs)));
    EXPECT_EQ(heard(ParentSection::requests()), u"Time requests | 2 time requests waiting"_qs);
    // Changing the fake's list tells nobody, so the signal has to be sent by hand for the row to
    // be described anew.
    console.requestList.clear();
    Q_EMIT console.stateChanged();
    drainEvents();
    EXPECT_EQ(heard(ParentSection::requests()), u"Time requests | No requests waiting."_qs);
}

TEST(ParentScreens, SignOutAsksFirstAndTheMessageBarCloses)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});

    EXPECT_FALSE(home.messageLabel()->isVisibleTo(&home));
    console.setBanner(u"Gave Bo 15 more min."_qs);
    EXPECT_TRUE(home.messageLabel()->isVisibleTo(&home));
    click(findWithText<QAbstractButton>(&home, u"Close"_qs));
    // Closing the bar clears the message in the console itself. Merely hiding it would let the
    // next refresh bring it back.
    EXPECT_EQ(console.bannerText, std::nullopt);
    EXPECT_FALSE(home.messageLabel()->isVisibleTo(&home));

    click(findWithText<QAbstractButton>(&home, u"Sign out"_qs));
    // The first click only asks; nothing may reach the application until the question is answered.
    EXPECT_TRUE(app.calls.isEmpty());
    ConfirmationDialog *confirm = home.findChild<ConfirmationDialog *>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), u"Sign out of the parent account on this computer?"_qs);
    // The home view's own button has the same text, so the search starts at the dialog to press
    // the right one.
    click(findWithText<QAbstractButton>(confirm, u"Sign out"_qs));
    // Waited for, as the call may come only once the dialog has finished closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.calls == QStringList{u"logout"_qs}; }, waitMs));
}

TEST(ParentScreens, TheWayBackReplacesTheSignInScreenAfterTheClick)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    FakeApp app;
    // A computer enrolled as a child's is what gives the sign-in screen its way back to the child
    // screen.
    app.input.enrollment = AppRoute::DeviceKind::child;
    RootView root({[&](AppRoute::Screen screen) { return ParentScreens::make(screen, console, app, time); },
                   {},
                   [](const QUrl &) {}},
                  AppRoute::Screen::login, u"en"_qs);
    // The model routes away at once, as it does when the back button reconciles.
    app.onReconcile = [&root] { root.setScreen(AppRoute::Screen::welcome); };
    showOffscreen(root, {900, 650});
    // Not to be used after the click, which leads to this view being replaced; the wait below asks
    // the root for its content afresh.
    auto *login = qobject_cast<LoginView *>(root.content());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->bottomButton()->text(), u"Back to child screen"_qs);
    click(login->bottomButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<LoginView *>(root.content()) == nullptr; }, waitMs));
    // The order matters: the setting is switched off before the route is worked out again.
    EXPECT_EQ(app.calls, (QStringList{u"settings:off"_qs, u"reconcile"_qs}));
}
