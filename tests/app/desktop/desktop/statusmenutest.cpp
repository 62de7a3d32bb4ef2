/*
 * Checks the status menu first as plain data, then as a real tray menu and icon. The data tests
 * fill a StatusMenuSnapshot, hand it to buildStatusMenu() or statusIconLook() and compare the
 * result; describe() flattens entries to lines so that a whole menu compares as one string list.
 * The tray tests give StatusItem a function that returns a snapshot, and refresh() turns its
 * answer into actions, so a test changes the snapshot first and refreshes after. The fixture sets
 * English because the expected lines are literal text.
 */
#include "Desktop/statusmenu.h"
#include "Desktop/statusitem.h"
#include "Desktop/uisnapshots.h"
#include "UI/theme.h"

#include "layoutcheck.h"

#include "support/scopedguards.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using Screen = AppRoute::Screen;
using Device = StatusMenuSnapshot::Device;

namespace {

// One entry as a line: "text", "[x] text" for enabled actions (x = checked),
// "-" for a separator.
QStringList describe(const QList<StatusMenuEntry> &entries)
{
    QStringList lines;
    for (const auto &entry : entries) {
        switch (entry.kind) {
        case StatusMenuEntry::Kind::separator:
            lines.append(u"-"_qs);
            break;
        case StatusMenuEntry::Kind::info:
            // No box in front, so a comparison also notices an action that turned into a line of
            // plain text.
            lines.append(entry.text);
            break;
        case StatusMenuEntry::Kind::action:
            lines.append((entry.checked ? u"[x] "_qs : u"[ ] "_qs) + entry.text);
            break;
        }
    }
    return lines;
}

QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList result;
    // The expected lines hold characters such as ● and •, so the bytes are decoded as UTF-8.
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// The base for the child snapshots: tests copy it and change a field or two, so a difference in
// the menu comes from those fields.
StatusMenuSnapshot activeChild()
{
    StatusMenuSnapshot s;
    s.screen = Screen::child;
    s.managed = true;
    s.headline = u"Free time"_qs;
    s.countdownCaption = u"Locks in"_qs;
    // Reads as "10 min" in the expected lines.
    s.secondsUntilChange = 600;
    s.connected = true;
    s.extraRequestMinutes = 15;
    s.askShow = ExtraAskRule::Show::button;
    return s;
}

// Devices named from 1 to count, all online and without a state, which the menu shows as "normal".
QList<Device> family(int count)
{
    QList<Device> devices;
    for (int i = 1; i <= count; ++i)
        devices.append({u"Device "_qs + QString::number(i), true, std::nullopt});
    return devices;
}

class StatusMenu : public ::testing::Test
{
protected:
    ScopedLangEnvironment language{u"en"_qs};
};

} // namespace

TEST_F(StatusMenu, EntriesForEveryScreenAndPhase)
{
    // The menus in the table end in one of these two tails, each opening with a separator. The
    // managed one marks updating and quitting as needing a parent and adds the entry for parents.
    const auto managedTail = lines({"-", "[ ] Check for updates (needs parent)...", "[ ] Open Carmadel",
                                    "[ ] For parents...", "[ ] Quit (needs parent)..."});
    const auto tail = lines({"-", "[ ] Check for updates...", "[ ] Open Carmadel", "[ ] Quit Carmadel"});

    StatusMenuSnapshot offline = activeChild();
    offline.connected = false;
    // The caption stays set, yet the "Locks in" line goes as a whole: without seconds there is
    // nothing to count down.
    offline.secondsUntilChange.reset();

    // The window offers no asking after a parent's lock, nor while a request
    // waits or none is left today: neither does the menu.
    StatusMenuSnapshot noAsking = activeChild();
    noAsking.askShow = ExtraAskRule::Show::hidden;
    StatusMenuSnapshot waiting = activeChild();
    waiting.askShow = ExtraAskRule::Show::pending;
    StatusMenuSnapshot usedToday = activeChild();
    usedToday.askShow = ExtraAskRule::Show::usedToday;

    StatusMenuSnapshot solo = activeChild();
    // The snapshot still says connected and still allows asking; solo drops both the connection
    // line and the request entry.
    solo.solo = true;

    StatusMenuSnapshot pairing;
    pairing.screen = Screen::pairing;
    pairing.childPairing = true;
    pairing.pairingCode = u"482913"_qs;

    StatusMenuSnapshot childScreenPairing = pairing;
    // The pairing flag outweighs the child screen: the block is the same as on the pairing screen.
    // Neither snapshot is managed, so both take the plain tail.
    childScreenPairing.screen = Screen::child;

    StatusMenuSnapshot parent;
    parent.screen = Screen::parentHome;
    parent.requestCount = 3;
    parent.launchAtLogin = true;
    // One device for each outcome of the state text. The match is case-sensitive, so "locked" in
    // small letters falls through to "normal" like a missing state, and Ed shows as offline
    // although his state says LOCKED.
    parent.devices = {{u"Tom & Jerry"_qs, true, u"LOCKED"_qs}, {u"Ann"_qs, true, u"TEMP_ALLOWED"_qs},
                      {u"Bo"_qs, true, u"PAUSED"_qs},          {u"Cy"_qs, true, std::nullopt},
                      {u"Di"_qs, true, u"locked"_qs},          {u"Ed"_qs, false, u"LOCKED"_qs}};

    StatusMenuSnapshot quietParent;
    quietParent.screen = Screen::parentHome;

    StatusMenuSnapshot managedParent = quietParent;
    // On a managed computer the "Open at login" entry goes as well, besides the change of tail.
    managedParent.managed = true;

    StatusMenuSnapshot login;
    login.screen = Screen::login;
    // The count is set on purpose: requests must not show on the login screen.
    login.requestCount = 3;

    StatusMenuSnapshot welcome;

    struct Case
    {
        const char *name;
        StatusMenuSnapshot snapshot;
        // The lines between the app's name, which heads each menu, and the tail.
        QStringList block;
        QStringList tail;
    } cases[] = {
        {"active child", activeChild(),
         lines({"Free time", "Locks in: 10 min", "Connected to parents", "-", "[ ] Ask parents for 15 more min"}),
         managedTail},
        {"active child offline without countdown", offline,
         lines({"Free time", "Offline, limits still work on this device", "-", "[ ] Ask parents for 15 more min"}),
         managedTail},
        {"active child that may not ask", noAsking, lines({"Free time", "Locks in: 10 min", "Connected to parents"}),
         managedTail},
        {"active child whose request waits", waiting, lines({"Free time", "Locks in: 10 min", "Connected to parents"}),
         managedTail},
        {"active child who asked all allowed today", usedToday,
         lines({"Free time", "Locks in: 10 min", "Connected to parents"}), managedTail},
        {"solo", solo, lines({"Free time", "Locks in: 10 min"}), managedTail},
        {"pairing screen", pairing, lines({"Waiting for parents to pair • Code 482913"}), tail},
        {"child screen while pairing", childScreenPairing, lines({"Waiting for parents to pair • Code 482913"}), tail},
        {"parent console", parent,
         lines({"3 time requests waiting", "● Tom & Jerry: limited", "● Ann: extra time", "● Bo: limits off",
                "● Cy: normal", "● Di: normal", "○ Ed: offline", "-", "[ ] Sign out", "[x] Open at login"}),
         tail},
        {"parent console without requests", quietParent, lines({"-", "[ ] Sign out", "[ ] Open at login"}), tail},
        {"parent console on a managed computer", managedParent, lines({"-", "[ ] Sign out"}), managedTail},
        {"login", login, lines({"Not signed in"}), tail},
        {"welcome", welcome, lines({"Not set up yet"}), tail},
    };
    for (const auto &c : cases) {
        // Whole menus are compared, so an extra, missing or misplaced entry fails its row.
        const QStringList expected = QStringList{u"Carmadel"_qs} + c.block + c.tail;
        EXPECT_EQ(describe(buildStatusMenu(c.snapshot)), expected) << c.name;
    }
}

TEST_F(StatusMenu, KeysAndArgumentsOfEntries)
{
    StatusMenuSnapshot parent;
    parent.screen = Screen::parentHome;
    parent.requestCount = 3;
    const auto entries = buildStatusMenu(parent);
    // Stops the test before entries[1] is read out of range. Entry 0 is the app's name, so the
    // requests line comes at 1.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[1].textKey, u"menu.pending_requests");
    // The number travels as text under the placeholder name "a", apart from the key, so the
    // sentence can be put together in any language.
    EXPECT_EQ(entries[1].args, (MacText::Args{{u"a"_qs, u"3"_qs}}));

    const auto child = buildStatusMenu(activeChild());
    const auto ask
        = std::find_if(child.cbegin(), child.cend(), [](const auto &e) { return e.action == StatusAction::askExtra; });
    // Without this a missing entry would mean reading through the end iterator below.
    ASSERT_NE(ask, child.cend());
    EXPECT_EQ(ask->textKey, u"menu.ask_extra");
    EXPECT_EQ(ask->args, (MacText::Args{{u"a"_qs, u"15"_qs}}));

    // The actions in menu order. Separators and info lines are left out, as they stand for no
    // choice of their own here.
    QList<StatusAction> actions;
    for (const auto &entry : child)
        if (entry.kind == StatusMenuEntry::Kind::action)
            actions.append(entry.action);
    EXPECT_EQ(actions,
              (QList<StatusAction>{StatusAction::askExtra, StatusAction::checkForUpdate, StatusAction::openWindow,
                                   StatusAction::parentMenu, StatusAction::quit}));
}

TEST_F(StatusMenu, ListsOnlyTheFirstEightDevices)
{
    StatusMenuSnapshot parent;
    parent.screen = Screen::parentHome;
    // Two more than are listed, so device 8 is the last one in and device 9 the first one out.
    parent.devices = family(10);
    const QStringList menu = describe(buildStatusMenu(parent));
    EXPECT_TRUE(menu.contains(u"● Device 8: normal"_qs));
    EXPECT_FALSE(menu.contains(u"● Device 9: normal"_qs));
    EXPECT_EQ(menu.filter(u"● Device"_qs).size(), 8);
    // Right below the app's name: this snapshot has no requests, so no line comes between, and the
    // list starts with the first device rather than the last eight.
    EXPECT_EQ(menu.indexOf(u"● Device 1: normal"_qs), 1);
}

TEST_F(StatusMenu, IconLook)
{
    StatusMenuSnapshot lockedManaged = activeChild();
    lockedManaged.locked = true;
    StatusMenuSnapshot lockedLent = lockedManaged;
    // Still locked, but the icon dims only when the computer is managed too.
    lockedLent.managed = false;
    StatusMenuSnapshot parent;
    parent.screen = Screen::parentHome;
    parent.requestCount = 3;
    StatusMenuSnapshot login = parent;
    // Keeps the three requests of the parent snapshot, which the look must leave out away from the
    // console.
    login.screen = Screen::login;

    struct Case
    {
        const char *name;
        StatusMenuSnapshot snapshot;
        // Opacity first, then the number of requests, then that number as text with a space in
        // front; at zero the text is empty.
        StatusIconLook look;
    } cases[] = {
        {"locked managed", lockedManaged, {0.55, 0, {}}},
        {"locked but not managed", lockedLent, {1.0, 0, {}}},
        {"parent with three requests", parent, {1.0, 3, u" 3"_qs}},
        {"requests off the console", login, {1.0, 0, {}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(statusIconLook(c.snapshot), c.look) << c.name;
}

TEST_F(StatusMenu, TrayMenuShowsNamesAsTypedAndRunsActions)
{
    StatusMenuSnapshot parent;
    parent.screen = Screen::parentHome;
    parent.requestCount = 2;
    parent.devices = {{u"Tom & <b>Jerry</b>"_qs, true, std::nullopt}};
    // Captured by reference, so a change to parent below reaches the item at its next refresh.
    StatusItem item([&parent] { return parent; });
    item.refresh();
    // The 2 is the number of requests. It goes after the switch to the login screen below, though
    // the count itself stays at 2.
    EXPECT_EQ(item.toolTip(), u"Carmadel 2");

    const QList<QAction *> actions = item.menu()->actions();
    const auto describedAs = [&actions](const QString &text) {
        return std::find_if(actions.cbegin(), actions.cend(), [&text](QAction *a) { return a->text() == text; });
    };
    // In an action's text a single & marks the shortcut letter and is not drawn, so it is doubled
    // to show one. The tags stay as they are.
    const auto device = describedAs(u"● Tom && <b>Jerry</b>: normal"_qs);
    ASSERT_NE(device, actions.cend());
    const auto quit = describedAs(u"Quit Carmadel"_qs);
    ASSERT_NE(quit, actions.cend());
    // No entry is announced as unavailable: a line that tells the state is
    // an entry that opens the window.
    EXPECT_TRUE(std::all_of(actions.cbegin(), actions.cend(), [](QAction *a) { return a->isEnabled(); }));
    // A tray menu shows no keys: they would do nothing from there.
    EXPECT_TRUE(std::all_of(actions.cbegin(), actions.cend(), [](QAction *a) { return a->shortcut().isEmpty(); }));
    QSignalSpy chosen(&item, &StatusItem::actionTriggered);
    (*quit)->trigger();
    (*device)->trigger();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.first().first().value<StatusAction>(), StatusAction::quit);
    EXPECT_EQ(chosen.last().first().value<StatusAction>(), StatusAction::openWindow);

    // Rebuilt from a fresh snapshot on every refresh.
    parent.screen = Screen::login;
    // The actions found above belong to the menu before this refresh and are not used after it;
    // the new ones are fetched again.
    item.refresh();
    EXPECT_EQ(item.toolTip(), u"Carmadel");
    EXPECT_EQ(item.menu()->actions().at(1)->text(), u"Not signed in");
}

// The lines that tell the state are read as text, not faded as unavailable
// entries: every text of the open menu reaches 4.5:1 on the menu.
TEST_F(StatusMenu, TrayMenuLinesAreReadable)
{
    // As the application does at start.
    Theme::installAccent();
    StatusMenuSnapshot parent;
    parent.screen = Screen::parentHome;
    parent.requestCount = 2;
    // One limited device online and one offline, so the contrast check covers the filled and the
    // hollow dot.
    parent.devices = {{u"Bo"_qs, true, u"LOCKED"_qs}, {u"Ann"_qs, false, std::nullopt}};
    StatusMenuSnapshot child = activeChild();
    for (const auto &[name, snapshot] : {std::pair{"parent", parent}, std::pair{"child", child}}) {
        // A copy: clang 14 cannot capture a structured binding.
        StatusItem item([shown = snapshot] { return shown; });
        item.refresh();
        QMenu &menu = *item.menu();
        // The menu is laid out and counts as visible, but no window appears on the display.
        menu.setAttribute(Qt::WA_DontShowOnScreen);
        // popup() returns at once, where exec() would block the test until the menu closed.
        menu.popup({0, 0});
        UiSnapshots::settle();
        ASSERT_TRUE(menu.isVisible()) << name;
        // One line for each text that is too faint, so an empty list passes and a failure names
        // the texts.
        const QStringList faint = LayoutCheck::contrastFaults(menu);
        EXPECT_TRUE(faint.isEmpty()) << name << ":\n  " << faint.join(u"\n  "_qs).toStdString();
        menu.hide();
    }
}

TEST_F(StatusMenu, IconIsDimmedWhenLockedAndCarriesTheCount)
{
    const QImage full = StatusItem::renderIcon({1.0, 0, {}}, 36);
    const QImage dimmed = StatusItem::renderIcon({0.55, 0, {}}, 36);
    const QPoint centre(18, 20);
    EXPECT_EQ(qAlpha(full.pixel(centre)), 255);
    // The full icon is opaque at this point, so the dimmed one shows its opacity there directly:
    // 0.55 * 255 = 140.25, with 2 to spare for rounding.
    EXPECT_NEAR(qAlpha(dimmed.pixel(centre)), 0.55 * 255, 2);
    EXPECT_NE(StatusItem::renderIcon({1.0, 3, u" 3"_qs}, 36), full);
}

// Drawn at the sizes tray hosts use, the icon fills its square (not a
// picture of another shape squeezed into it) and keeps its dark eyes and
// light belly apart from the body.
TEST_F(StatusMenu, IconIsLegibleAtTraySizes)
{
    for (const int side : {16, 22, 24}) {
        SCOPED_TRACE(side);
        const QImage icon = StatusItem::renderIcon({1.0, 0, {}}, side);
        QRect drawn;
        int dark = 0;
        int light = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                // Leaves out the faint pixels of smoothed edges, which would make the drawn area
                // look larger than it reads.
                if (qAlpha(pixel) < 128)
                    continue;
                // Uniting with a null rectangle gives the other one, so the box starts at the
                // first drawn pixel and grows from there.
                drawn |= QRect(x, y, 1, 1);
                const int grey = qGray(pixel);
                // A comparison adds 0 or 1, so these count pixels; greys from 60 to 200 belong to
                // neither count.
                dark += grey < 60;
                light += grey > 200;
            }
        }
        // Whole-number division rounds the limits down: side 16 asks for a width of 11 and a
        // height of 14, side 24 for 16 and 21.
        EXPECT_GE(drawn.width(), side * 7 / 10);
        EXPECT_GE(drawn.height(), side * 9 / 10);
        EXPECT_GE(dark, 2);
        // The light area has to grow with the icon: 16 pixels at side 16, 24 at side 24.
        EXPECT_GE(light, side);
    }
}
